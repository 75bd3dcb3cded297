#include "windows/win32/file_dialog.h"

#include <commdlg.h>

#include <algorithm>
#include <vector>

#include "windows/win32/window_style.h"

namespace {

// The longest path the system's file functions take.
constexpr size_t kLongestName = 32768;

// Places the dialog once it has its size: x = monitor left + (monitor width
// - dialog width) div 2, y = monitor top + (monitor height - dialog height)
// div 3, on the monitor worked out before it showed (lCustData).
UINT_PTR CALLBACK PlaceDialog(HWND child, UINT message, WPARAM, LPARAM parameter) {
  if (message != WM_NOTIFY) return 0;
  const auto* notice = reinterpret_cast<const OFNOTIFYW*>(parameter);
  if (notice->hdr.code != CDN_INITDONE) return 0;
  const RECT& monitor = *reinterpret_cast<const RECT*>(notice->lpOFN->lCustData);
  HWND dialog = GetParent(child);
  RECT outer;
  GetWindowRect(dialog, &outer);
  const int width = outer.right - outer.left, height = outer.bottom - outer.top;
  const int monitorWidth = monitor.right - monitor.left;
  const int monitorHeight = monitor.bottom - monitor.top;
  SetWindowPos(dialog, nullptr, monitor.left + (monitorWidth - width) / 2,
               monitor.top + (monitorHeight - height) / 3, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return 0;
}

}  // namespace

bool FileDialog::Execute(HWND owner) {
  RECT monitor = MonitorOfActiveWindow(owner);
  std::vector<wchar_t> name(kLongestName, L'\0');
  FileName.copy(name.data(), std::min(FileName.size(), kLongestName - 1));

  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  // One entry whose label and pattern both read "*.txt"; the open dialog's
  // filter index is 0, the save dialog's 1, both the first filter.
  dialog.lpstrFilter = L"*.txt\0*.txt\0";
  dialog.nFilterIndex = forSaving_ ? 1 : 0;
  dialog.lpstrFile = name.data();
  dialog.nMaxFile = static_cast<DWORD>(name.size());
  // Before the first choice the dialog starts in the current folder, not in
  // the one the system remembers from an earlier run.
  std::wstring folder(MAX_PATH, L'\0');
  folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
  if (FileName.empty() && !folder.empty()) dialog.lpstrInitialDir = folder.c_str();
  // Neither the file nor its folder must exist, no extension is added, an
  // existing file is not asked about; the dialog creates no file of its own
  // to test the name, and keeps nothing in the system's lists of recent files.
  dialog.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLESIZING | OFN_HIDEREADONLY |
                 OFN_NOCHANGEDIR | OFN_NOTESTFILECREATE | OFN_DONTADDTORECENT;
  dialog.lpfnHook = PlaceDialog;
  dialog.lCustData = reinterpret_cast<LPARAM>(&monitor);

  // The dialog disables its owner; the program's other windows are disabled here.
  bool chosen;
  {
    const OtherWindowsDisabled others(owner);
    chosen = forSaving_ ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
  }
  if (!chosen) return false;
  FileName = name.data();
  return true;
}
