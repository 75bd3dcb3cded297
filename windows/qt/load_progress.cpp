#include "windows/qt/load_progress.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "map/text_file.h"
#include "windows/qt/window_style.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kShowAfter = 500ms;
// How often a shown window gets its turn: often enough to follow the mouse,
// seldom enough to leave the time to the load.
constexpr auto kTurnEvery = 10ms;
// The bar runs through both readings of a load's map file, each half of it,
// or through the output command's one reading.
constexpr int kBarSteps = 1000;

QString Bytes(qint64 count) {
  return QLocale(QLocale::Czech, QLocale::CzechRepublic).toString(count);
}

// The window's title: what the job is.
QString JobTitle(bool output) {
  return output ? QStringLiteral("Generování výstupního souboru") : QStringLiteral("Načítání mapy");
}

QString PhaseName(bool output, bool drawing) {
  if (output) return QStringLiteral("Čtení mapy");
  return drawing ? QStringLiteral("Kreslení mapy") : QStringLiteral("Měření mapy");
}

// "Načítání mapy…" or the output's name over the phase and the bytes read, of
// how many when known.
QString ReadText(bool output, const QString& phase, qint64 read, qint64 size) {
  const QString counted =
      size < 0 ? Bytes(read) : QStringLiteral("%1 z %2").arg(Bytes(read), Bytes(size));
  return QStringLiteral("%1…\n%2 – přečteno bajtů: %3").arg(JobTitle(output), phase, counted);
}

}  // namespace

LoadProgress::LoadProgress(QWidget* owner, LoadClock clock)
    : owner_(owner),
      clock_(std::move(clock)),
      ownerShown_(owner->isVisible()),
      start_(clock_()),
      lastTurn_(start_) {}

LoadProgress::~LoadProgress() {
  if (!window_) return;
  for (const QPointer<QWidget>& other : disabled_)
    if (other) other->setEnabled(true);
  delete window_;
  // The window a modal one was over does not always get the focus back by itself.
  if (owner_->isVisible()) owner_->activateWindow();
}

void LoadProgress::StartDrawing() {
  drawing_ = true;
}

void LoadProgress::StartOutput() {
  output_ = true;
}

void LoadProgress::BeforeRead(const ReadProgress& read) {
  bytesRead_ = read.bytesRead;
  size_ = read.size;
  Turn();
}

void LoadProgress::Turn() {
  const auto now = clock_();
  if (now - lastTurn_ < kTurnEvery) return;
  lastTurn_ = now;
  if (!window_) {
    if (now - start_ < kShowAfter) return;
    ShowWindow();
  }
  ShowRead();
  // The other windows are disabled, so the events of this turn reach no menu;
  // what gets through is painting, the progress window's input and closing.
  QCoreApplication::processEvents();
  if (cancelled_ || (ownerShown_ && !owner_->isVisible())) throw LoadCancelled();
}

void LoadProgress::ShowWindow() {
  window_ = new QDialog(owner_, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                    Qt::WindowCloseButtonHint);
  window_->setObjectName(QStringLiteral("LoadProgress1"));
  window_->setWindowTitle(JobTitle(output_));
  window_->setFont(WindowFont());

  text_ = new QLabel(window_);
  text_->setTextFormat(Qt::PlainText);
  // Wide enough for any count, so that the window keeps its size as they grow.
  text_->setMinimumWidth(text_->fontMetrics().horizontalAdvance(
      ReadText(output_, PhaseName(output_, true), 999'999'999'999'999, 999'999'999'999'999)));
  bar_ = new QProgressBar(window_);
  bar_->setTextVisible(false);
  auto* buttons = new QDialogButtonBox(window_);
  QPushButton* cancel = buttons->addButton(QStringLiteral("Zrušit"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("Zrusit1"));
  QObject::connect(buttons, &QDialogButtonBox::rejected, window_, &QDialog::reject);
  // "Zrušit", Escape and the close box all reject the window.
  QObject::connect(window_, &QDialog::rejected, window_, [this] { cancelled_ = true; });

  auto* layout = new QVBoxLayout(window_);
  layout->addWidget(text_);
  layout->addWidget(bar_);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // Modal to the whole program, as the system's modal windows are: every
  // other window of the program is disabled while it shows. Qt's own
  // modality would refuse the close box of the main window too, and closing
  // the main window ends the program, also during a load.
  for (QWidget* other : QApplication::topLevelWidgets()) {
    const Qt::WindowType type = other->windowType();
    if (other != window_ && other->isVisible() && other->isEnabled() &&
        (type == Qt::Window || type == Qt::Dialog)) {
      other->setEnabled(false);
      disabled_.emplace_back(other);
    }
  }
  // A child window of the main window is disabled with it unless told otherwise.
  window_->setEnabled(true);
  window_->show();
  window_->activateWindow();
}

void LoadProgress::ShowRead() {
  const qint64 size = size_;
  const qint64 read = bytesRead_;
  text_->setText(ReadText(output_, PhaseName(output_, drawing_), read, size));
  if (size < 0) {
    bar_->setRange(0, 0);  // a busy bar: how far the file goes is not known
    return;
  }
  bar_->setRange(0, kBarSteps);
  // A file that grows while it is read stays at the end of its part.
  const double part = size == 0 ? 1.0 : static_cast<double>(std::min(read, size)) / size;
  if (output_)
    bar_->setValue(static_cast<int>(part * kBarSteps));
  else
    bar_->setValue((drawing_ ? kBarSteps / 2 : 0) + static_cast<int>(part * (kBarSteps / 2)));
}

ReadsWatched::ReadsWatched(TextFile& file, LoadProgress& progress) : file_(file) {
  file_.beforeRead = [&progress](const ReadProgress& read) { progress.BeforeRead(read); };
}

ReadsWatched::~ReadsWatched() {
  file_.beforeRead = nullptr;
}
