@echo off
rem Writes the HTML page of the reports in etohdsmv.txt as reports.html in
rem your own folder, %LOCALAPPDATA%\voruvezirud, and opens it in the
rem default browser. The report folder is the first argument, or else the
rem one that the installer noted in the registry.
rem
rem Nothing in the report folder, where every interviewer may write, is
rem ever run: the exporter is the one beside this file, which stays with
rem the programs, never in the report folder; every system command is
rem named by its full path; and the script works in your own folder, not
rem in the report folder (cmd looks for a command in the current folder
rem first). When the page cannot be written, the window stays open with
rem the reason until a key is pressed.
setlocal
set "exporter=%~dp0voruvezirud-export.exe"
if not defined LOCALAPPDATA (
  echo LOCALAPPDATA is not set: there is no folder of your own for the page.
  set status=2
  goto failed
)
set "page=%LOCALAPPDATA%\voruvezirud"
if not exist "%page%\" mkdir "%page%"
cd /d "%page%"
if /i not "%cd%"=="%page%" (
  echo %page% could not be made or opened.
  set status=2
  goto failed
)
set "reports=%~1"
if defined reports goto folder
for /f "tokens=1,2,*" %%a in ('%SystemRoot%\System32\reg.exe query HKLM\Software\voruvezirud /v ReportFolder /reg:64 2^>nul') do if "%%b"=="REG_SZ" set "reports=%%c"
if defined reports goto folder
echo The report folder is not known: give it, as in
echo   open-reports-page.cmd "D:\Clinic Reports"
set status=64
goto failed

:folder
if "%reports:~-1%"=="\" set "reports=%reports:~0,-1%"
"%exporter%" --format html --output "%page%\reports.html" "%reports%\etohdsmv.txt"
set status=%errorlevel%
rem 1: the page is written, and it lists the damaged reports.
if "%status%"=="0" goto open
if "%status%"=="1" goto open
echo.
echo The page of the reports could not be written: the line above says why.

:failed
pause
exit /b %status%

:open
start "" "%page%\reports.html"
exit /b %status%
