# cmake -DIN=<text> -DOUT=<copy> -P windows-text.cmake
# A text file with Windows line ends (CR LF), for the Windows zip: Notepad
# before Windows 10 1809 shows a file of bare line feeds as one line.
file(READ ${IN} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
