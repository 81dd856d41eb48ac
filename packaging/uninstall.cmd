@echo off
rem Removes the installed voruvezirud, whatever its version or build: finds
rem it by the package's upgrade code, which never changes, in Windows
rem Installer's own list of installed products, and has msiexec remove
rem each product there. The report folder stays, with every report in it.
rem Run it as an administrator; what follows it goes to msiexec, such as
rem /qn for a silent removal or /l*v uninstall.log for a log:
rem   uninstall.cmd /qn
rem The programs' folder goes, and this file with it: the last lines are
rem one block, which cmd reads whole before msiexec starts.
setlocal EnableDelayedExpansion
cd /d "%SystemRoot%"
rem The upgrade code {6E08BC03-A1DE-4C4F-AACD-5EEA8FCABAA1}, packed as
rem Windows Installer names its key: each group's characters reversed, and
rem the last two groups' pairs swapped.
set "key=HKLM\SOFTWARE\Classes\Installer\UpgradeCodes\30CB80E6ED1AF4C4AADCE5AEF8ACAB1A"
set "products="
for /f %%p in ('%SystemRoot%\System32\reg.exe query %key% /reg:64 2^>nul') do call :unpack %%p
if not defined products (
  echo voruvezirud is not installed: Windows Installer lists no product with its upgrade code.
  exit /b 1
)
set status=0
(
  for %%c in (%products%) do "%SystemRoot%\System32\msiexec.exe" /x %%c %* || set status=!errorlevel!
  exit /b !status!
)

rem Adds the product code of the packed one in %1, if it is one, to products.
:unpack
set "p=%~1"
if "%p:~31,1%"=="" exit /b
if not "%p:~32%"=="" exit /b
if /i "%p:~0,5%"=="HKEY_" exit /b
set "a=%p:~7,1%%p:~6,1%%p:~5,1%%p:~4,1%%p:~3,1%%p:~2,1%%p:~1,1%%p:~0,1%"
set "b=%p:~11,1%%p:~10,1%%p:~9,1%%p:~8,1%"
set "c=%p:~15,1%%p:~14,1%%p:~13,1%%p:~12,1%"
set "d=%p:~17,1%%p:~16,1%%p:~19,1%%p:~18,1%"
set "e=%p:~21,1%%p:~20,1%%p:~23,1%%p:~22,1%%p:~25,1%%p:~24,1%%p:~27,1%%p:~26,1%%p:~29,1%%p:~28,1%%p:~31,1%%p:~30,1%"
set "products=%products% {%a%-%b%-%c%-%d%-%e%}"
exit /b
