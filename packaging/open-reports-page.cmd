@echo off
rem Writes the HTML page of the reports in etohdsmv.txt beside this file, as
rem reports.html, and opens it in the default browser. Double-click it in
rem the folder that holds etohdsmv.txt. The exporter is the one beside this
rem file (from the ZIP), or else the one that the installer put in the
rem folder it noted in the registry. When the page cannot be written, the
rem window stays open with the reason until a key is pressed.
setlocal
cd /d "%~dp0"
set "exporter=%~dp0voruvezirud-export.exe"
if exist "%exporter%" goto export
for /f "tokens=1,2,*" %%a in ('reg query "HKLM\Software\voruvezirud" /v InstallFolder 2^>nul') do if "%%b"=="REG_SZ" set "exporter=%%cvoruvezirud-export.exe"

:export
"%exporter%" --format html --output reports.html etohdsmv.txt
set status=%errorlevel%
rem 1: the page is written, and it lists the damaged reports.
if "%status%"=="0" goto open
if "%status%"=="1" goto open
echo.
echo The page of the reports could not be written: the line above says why.
pause
exit /b %status%

:open
start "" "%~dp0reports.html"
exit /b %status%
