// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

// Holds a file open and shared with nobody, as an editor or a backup program can on Windows,
// until it is killed: "retener-archivo.exe NAME". Prints "retenido" once the file is held.
#include <stdio.h>
#include <windows.h>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2)
        return 2;
    HANDLE h = CreateFileW(argv[1], GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return 1;
    puts("retenido");
    fflush(stdout);
    Sleep(INFINITE);
    return 0;
}
