; The Windows installer: for the user who runs it, without administrator
; rights. It puts trasomat.exe into the user's own programs folder, an entry
; with the program's icon into the user's Start menu, and the uninstaller
; with its entry among the user's installed programs; the uninstaller takes
; all of it away again. The program itself keeps nothing anywhere.
;
; makensis -DEXE=path\to\trasomat.exe -DICON=trasomat.ico -DVERSION=0.1.0
;          -DOUTFILE=trasomat-0.1.0-setup.exe installer.nsi
Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include "MUI2.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\cz.trasomat.Trasomat"

Name "Trasomat"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Trasomat"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1029 "ProductName" "Trasomat"
VIAddVersionKey /LANG=1029 "FileDescription" "Instalace programu Trasomat"
VIAddVersionKey /LANG=1029 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1029 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1029 "LegalCopyright" "Trasomat developers"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Czech"

Function .onInit
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section
  SetOutPath "$INSTDIR"
  File "/oname=trasomat.exe" "${EXE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Trasomat.lnk" "$INSTDIR\trasomat.exe" "" "$INSTDIR\trasomat.exe" 0
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Trasomat"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\trasomat.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\Trasomat.lnk"
  Delete "$INSTDIR\trasomat.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ; The user's programs folder and the list of uninstallers, where the
  ; installer was the first to make them.
  RMDir "$LOCALAPPDATA\Programs"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey /ifempty HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall"
SectionEnd
