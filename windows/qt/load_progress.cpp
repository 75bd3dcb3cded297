#include "windows/qt/load_progress.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "windows/progress_window.h"
#include "windows/qt/window_style.h"

namespace {

QString ReadText(const CommandProgress& progress) {
  return QString::fromStdString(ProgressText(progress));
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

bool LoadProgress::Turn(const CommandProgress& progress) {
  progress_ = progress;
  const auto now = clock_();
  if (now - lastTurn_ < kProgressTurnEvery) return true;
  lastTurn_ = now;
  if (!window_) {
    if (now - start_ < kShowProgressAfter) return true;
    ShowWindow();
  }
  ShowRead();
  // The other windows are disabled, so the events of this turn reach no menu;
  // what gets through is painting, the progress window's input and closing.
  QCoreApplication::processEvents();
  return !cancelled_ && !(ownerShown_ && !owner_->isVisible());
}

void LoadProgress::ShowWindow() {
  window_ = new QDialog(owner_, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                    Qt::WindowCloseButtonHint);
  window_->setObjectName(QStringLiteral("LoadProgress1"));
  window_->setWindowTitle(QString::fromStdString(ProgressTitle(progress_.phase)));
  window_->setFont(WindowFont());

  text_ = new QLabel(window_);
  text_->setTextFormat(Qt::PlainText);
  // Wide enough for any count, so that the window keeps its size as they grow.
  const CommandProgress longest{
      progress_.phase == CommandPhase::Output ? CommandPhase::Output : CommandPhase::Drawing,
      999'999'999'999'999, 999'999'999'999'999};
  text_->setMinimumWidth(text_->fontMetrics().horizontalAdvance(ReadText(longest)));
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
  text_->setText(ReadText(progress_));
  const int value = ProgressBarValue(progress_);
  if (value < 0) {
    bar_->setRange(0, 0);  // a busy bar: how far the file goes is not known
    return;
  }
  bar_->setRange(0, kProgressBarSteps);
  bar_->setValue(value);
}
