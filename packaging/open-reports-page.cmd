@echo off
rem Writes the HTML page of the reports in etohdsmv.txt beside this file, as
rem reports.html, and opens it in the default browser. Double-click it in
rem the folder that holds etohdsmv.txt and voruvezirud-export.exe. When the
rem page cannot be written, the window stays open with the reason until a
rem key is pressed.
setlocal
cd /d "%~dp0"
"%~dp0voruvezirud-export.exe" --format html --output reports.html etohdsmv.txt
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
