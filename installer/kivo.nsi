; kivo-setup.exe: installs the release folder into %ProgramFiles%\Kivo (64-bit view) and makes the
; private data folder %ProgramData%\Kivo. makensis defines (installer/make-installer passes them):
;   PAYLOAD  the release folder (kivo.exe, data\, the Qt and runtime DLLs)
;   TUNNEL   the tunnel library installed as tunnel.dll
;   VERSION_H  the build's kivo_version.h
;   FILES_NSH / REMOVE_NSH  the payload's File and Delete lists (generated)
;   OUTFILE  the installer to write
;   COMPRESSOR  optional: zlib in place of lzma
;   TEST_RELEASE  set for the Wine checks' release: "Kivo (test)" in Apps and features, and the
;                 start is recorded in %WINDIR%\Temp\kivo-test-installer-start.txt
; Switches: /S (no question asked), /SILENT (the same, then starts the installed kivo.exe: the
; update flow passes it), /NOCANCEL (no cancel button). /D= is ignored: the folder is fixed.

Unicode true
Target amd64-unicode
RequestExecutionLevel admin
ManifestSupportedOS all
; lzma for what people download; the Wine checks' release takes zlib, a quarter of the time.
!ifndef COMPRESSOR
  !define COMPRESSOR lzma
!endif
SetCompressor /SOLID ${COMPRESSOR}
XPStyle on

!include LogicLib.nsh
!include FileFunc.nsh
!include x64.nsh

!searchparse /file "${VERSION_H}" `#define KIVO_VERSION_DOTTED "` VERSION `"`

!define PRODUCT "Kivo"
!ifdef TEST_RELEASE
  !define DISPLAY_NAME "${PRODUCT} (test)"
!else
  !define DISPLAY_NAME "${PRODUCT}"
!endif
!define SERVICE "KivoTunnel"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kivo"
; Admin-only: what the installer records about itself.
!define STATE_KEY "Software\Kivo"
; Owner Administrators; SYSTEM and Administrators only, inherited, nothing from the parent.
!define PRIVATE_SDDL "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Kivo"
ShowInstDetails nevershow
ShowUninstDetails nevershow
BrandingText " "

VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=1049 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1049 "FileDescription" "Установка ${PRODUCT}"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "LegalCopyright" "com.kivo"

LoadLanguageFile "${NSISDIR}\Contrib\Language files\Russian.nlf"

Page instfiles "" InstFilesShow
UninstPage uninstConfirm
UninstPage instfiles

Var StartAfter
Var NoCancel

; ---- shared by the installer and the uninstaller ----

; Stops the tunnel service, waits until it has stopped (up to 30 s), and deletes it.
!macro RemoveServiceFunction prefix
Function ${prefix}RemoveService
  System::Call 'advapi32::OpenSCManagerW(p 0, p 0, i 0x0001) p .r0'
  ${If} $0 P<> 0
    ; SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE
    System::Call 'advapi32::OpenServiceW(p r0, w "${SERVICE}", i 0x10024) p .r1'
    ${If} $1 P<> 0
      System::Alloc 28
      Pop $2
      System::Call 'advapi32::ControlService(p r1, i 1, p r2) i .r3'
      StrCpy $4 0
      ${Do}
        System::Call 'advapi32::QueryServiceStatus(p r1, p r2) i .r3'
        System::Call '*$2(i, i .r5)'
        ${If} $3 = 0
        ${OrIf} $5 = 1
          ${Break}
        ${EndIf}
        Sleep 250
        IntOp $4 $4 + 1
      ${LoopUntil} $4 >= 120
      System::Free $2
      System::Call 'advapi32::DeleteService(p r1) i .r3'
      System::Call 'advapi32::CloseServiceHandle(p r1)'
    ${EndIf}
    System::Call 'advapi32::CloseServiceHandle(p r0)'
  ${EndIf}
FunctionEnd
!macroend

; Ends every running kivo.exe (the window and a tunnel service process) and waits for each, until
; a pass over the processes finds none (at most 10 passes). Not this installer, whatever its name.
!macro CloseClientFunction prefix
Function ${prefix}CloseClient
  System::Call 'kernel32::GetCurrentProcessId() i .r8'
  StrCpy $5 0
  ${Do}
    StrCpy $6 0
    ; TH32CS_SNAPPROCESS
    System::Call 'kernel32::CreateToolhelp32Snapshot(i 2, i 0) p .r0'
    ${If} $0 P= -1
      Return
    ${EndIf}
    ; PROCESSENTRY32W: dwSize, usage, process id, (padding), heap id (8), module id, threads,
    ; parent, priority, flags, then the file name at offset 44; 568 bytes.
    System::Alloc 568
    Pop $1
    System::Call '*$1(i 568)'
    System::Call 'kernel32::Process32FirstW(p r0, p r1) i .r2'
    ${DoWhile} $2 <> 0
      System::Call '*$1(i, i, i .r3, i, i, i, i, i, i, i, i, &w260 .r4)'
      ${If} $4 == "kivo.exe"
      ${AndIf} $3 <> $8
        ; PROCESS_TERMINATE | SYNCHRONIZE
        System::Call 'kernel32::OpenProcess(i 0x100001, i 0, i r3) p .r7'
        ${If} $7 P<> 0
          System::Call 'kernel32::TerminateProcess(p r7, i 1)'
          System::Call 'kernel32::WaitForSingleObject(p r7, i 5000)'
          System::Call 'kernel32::CloseHandle(p r7)'
          StrCpy $6 1
        ${EndIf}
      ${EndIf}
      System::Call 'kernel32::Process32NextW(p r0, p r1) i .r2'
    ${Loop}
    System::Free $1
    System::Call 'kernel32::CloseHandle(p r0)'
    IntOp $5 $5 + 1
    ${If} $5 >= 10
      ${Break}
    ${EndIf}
  ${LoopUntil} $6 = 0
FunctionEnd
!macroend

; $0 in: a folder; $0 out: "<volume>-<index high>-<index low>", the folder's identity on its
; volume, or "" when it cannot be opened.
!macro FolderIdFunction prefix
Function ${prefix}FolderId
  ; FILE_READ_ATTRIBUTES, share all, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS |
  ; FILE_FLAG_OPEN_REPARSE_POINT
  System::Call 'kernel32::CreateFileW(w r0, i 0x80, i 7, p 0, i 3, i 0x02200000, p 0) p .r1'
  StrCpy $0 ""
  ${If} $1 P<> -1
    ; BY_HANDLE_FILE_INFORMATION: attributes, three times, volume, size, links, index
    System::Alloc 52
    Pop $2
    System::Call 'kernel32::GetFileInformationByHandle(p r1, p r2) i .r3'
    ${If} $3 <> 0
      System::Call '*$2(i, i, i, i, i, i, i, i .r4, i, i, i, i .r5, i .r6)'
      StrCpy $0 "$4-$5-$6"
    ${EndIf}
    System::Free $2
    System::Call 'kernel32::CloseHandle(p r1)'
  ${EndIf}
FunctionEnd
!macroend

!insertmacro RemoveServiceFunction ""
!insertmacro RemoveServiceFunction "un."
!insertmacro CloseClientFunction ""
!insertmacro CloseClientFunction "un."
!insertmacro FolderIdFunction ""
!insertmacro FolderIdFunction "un."

; ---- the installer ----

!ifdef TEST_RELEASE
; What the started installer sees, for the Wine update check: its folders and a variable the
; check plants in the client's environment, which must not reach it.
Function RecordStart
  System::Call 'kernel32::GetCurrentDirectoryW(i ${NSIS_MAX_STRLEN}, w .r0) i .r1'
  InitPluginsDir
  ReadEnvStr $1 TEMP
  ReadEnvStr $2 TMP
  ReadEnvStr $3 __COMPAT_LAYER
  FileOpen $4 "$WINDIR\Temp\kivo-test-installer-start.txt" w
  FileWrite $4 "exe=$EXEPATH$\r$\n"
  FileWrite $4 "cwd=$0$\r$\n"
  FileWrite $4 "TEMP=$1$\r$\n"
  FileWrite $4 "TMP=$2$\r$\n"
  FileWrite $4 "plugins=$PLUGINSDIR$\r$\n"
  FileWrite $4 "__COMPAT_LAYER=$3$\r$\n"
  FileClose $4
FunctionEnd
!endif

Function .onInit
!ifdef TEST_RELEASE
  Call RecordStart
!endif
  SetShellVarContext all
  SetRegView 64
  ; The folder is fixed: an elevated program must live where only administrators write.
  StrCpy $INSTDIR "$PROGRAMFILES64\Kivo"
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/SILENT" $R1
  ${IfNot} ${Errors}
    SetSilent silent
    StrCpy $StartAfter 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/NOCANCEL" $R1
  ${IfNot} ${Errors}
    StrCpy $NoCancel 1
  ${EndIf}
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "Kivo работает только в 64-разрядной Windows." /SD IDOK
    SetErrorLevel 1
    Quit
  ${EndIf}
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "Admin"
    MessageBox MB_ICONSTOP "Для установки Kivo нужны права администратора." /SD IDOK
    SetErrorLevel 740
    Quit
  ${EndIf}
FunctionEnd

Function InstFilesShow
  ${If} $NoCancel == 1
    GetDlgItem $0 $HWNDPARENT 2
    EnableWindow $0 0
  ${EndIf}
FunctionEnd

; %ProgramData%\Kivo made by this installer with its private list. A folder of that name that an
; earlier run of the installer did not make (its identity is kept in the admin-only state key)
; is moved aside, never taken over: anyone may create folders in ProgramData.
Function MakeDataFolder
  StrCpy $R5 "$APPDATA\Kivo"
  ReadRegStr $R6 HKLM "${STATE_KEY}" "DataFolderId"
  ${If} ${FileExists} "$R5\*.*"
  ${OrIf} ${FileExists} "$R5"
    StrCpy $0 $R5
    Call FolderId
    ${If} $R6 != ""
    ${AndIf} $0 == $R6
      Return
    ${EndIf}
    System::Call 'kernel32::GetTickCount() i .r1'
    StrCpy $R7 "$R5.moved-aside-$1"
    ClearErrors
    Rename "$R5" "$R7"
    ${If} ${Errors}
      ; Windows keeps a folder in place while a program holds it open without delete sharing;
      ; until then neither the installer nor Kivo may use it. The update (/SILENT) has closed
      ; Kivo already, so the message is shown there too; only /S stays without a word.
      StrCpy $R8 "Установка Kivo остановлена.$\n$\nКаталог $R5 создан не установщиком Kivo, и другая программа держит его открытым, поэтому его нельзя ни использовать, ни убрать.$\n$\nЗакройте другие программы или перезагрузите компьютер, затем запустите установку Kivo снова."
      ${If} $StartAfter == 1
        MessageBox MB_ICONSTOP $R8
      ${Else}
        MessageBox MB_ICONSTOP $R8 /SD IDOK
      ${EndIf}
      SetErrorLevel 3
      Quit
    ${EndIf}
  ${EndIf}
  System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w "${PRIVATE_SDDL}", i 1, *p .r1, p 0) i .r0'
  ${If} $0 = 0
    MessageBox MB_ICONSTOP "Не удалось создать каталог данных $R5." /SD IDOK
    SetErrorLevel 3
    Quit
  ${EndIf}
  ; SECURITY_ATTRIBUTES: length, (padding), descriptor, not inherited
  System::Call '*(i 24, i 0, p r1, i 0, i 0) p .r2'
  System::Call 'kernel32::CreateDirectoryW(w R5, p r2) i .r0'
  System::Free $2
  System::Call 'kernel32::LocalFree(p r1)'
  ${If} $0 = 0
    MessageBox MB_ICONSTOP "Не удалось создать каталог данных $R5." /SD IDOK
    SetErrorLevel 3
    Quit
  ${EndIf}
  StrCpy $0 $R5
  Call FolderId
  WriteRegStr HKLM "${STATE_KEY}" "DataFolderId" $0
FunctionEnd

Section "Kivo"
  SetShellVarContext all
  SetRegView 64
  ; An installed version is replaced in place: its tunnel service and window go first.
  Call RemoveService
  Call CloseClient
  Call MakeDataFolder

  !include "${FILES_NSH}"
  SetOutPath "$INSTDIR"
  File "/oname=tunnel.dll" "${TUNNEL}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; The one folder whose kivo.exe the tunnel service may run.
  WriteRegStr HKLM "${STATE_KEY}" "InstallFolder" "$INSTDIR"

  CreateShortCut "$SMPROGRAMS\Kivo.lnk" "$INSTDIR\kivo.exe" "" "$INSTDIR\kivo.exe" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${DISPLAY_NAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "com.kivo"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kivo.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Function .onInstSuccess
  ${If} $StartAfter == 1
    Exec '"$INSTDIR\kivo.exe"'
  ${EndIf}
FunctionEnd

; ---- the uninstaller ----

Function un.onInit
  SetShellVarContext all
  SetRegView 64
  StrCpy $INSTDIR "$PROGRAMFILES64\Kivo"
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "Admin"
    MessageBox MB_ICONSTOP "Для удаления Kivo нужны права администратора." /SD IDOK
    SetErrorLevel 740
    Quit
  ${EndIf}
FunctionEnd

Section "Uninstall"
  SetShellVarContext all
  SetRegView 64
  Call un.RemoveService
  Call un.CloseClient

  !include "${REMOVE_NSH}"
  Delete "$INSTDIR\tunnel.dll"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Kivo.lnk"

  ; The data folder this installer made, with kivo.conf (the tunnel's private key) in it.
  StrCpy $0 "$APPDATA\Kivo"
  Call un.FolderId
  ReadRegStr $1 HKLM "${STATE_KEY}" "DataFolderId"
  ${If} $1 != ""
  ${AndIf} $0 == $1
    RMDir /r "$APPDATA\Kivo"
  ${EndIf}

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "${STATE_KEY}"
SectionEnd
