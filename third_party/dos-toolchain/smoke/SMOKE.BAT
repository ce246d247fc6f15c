@echo off
rem The DOS toolchain's test, run by build.sh in DOSBox with no DPMI host
rem loaded: each program's stub loads HDPMI32.EXE and it leaves with it.
rem Every failure adds a line to RESULT.TXT, which must end up "END" alone;
rem MEM1.TXT and MEM2.TXT, DOS's free memory before and after, must match.
mem > MEM1.TXT
SMOKE PUSHKEY
if errorlevel 1 echo FAIL PUSHKEY>>RESULT.TXT
SMOKE ALL > ALL.TXT
if errorlevel 1 echo FAIL ALL>>RESULT.TXT
SMOKE STDIN < HELLO.TXT > STDIN.TXT
if errorlevel 1 echo FAIL STDIN>>RESULT.TXT
SMOKE EXIT 7
if errorlevel 8 echo FAIL EXIT 7 gave more>>RESULT.TXT
if not errorlevel 7 echo FAIL EXIT 7 gave less>>RESULT.TXT
SMOKEC > C.TXT
if errorlevel 1 echo FAIL SMOKEC>>RESULT.TXT
mem > MEM2.TXT
echo END>>RESULT.TXT
