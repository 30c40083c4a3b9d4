/*
 * Folds ASCII lower-case letter codes to upper case ('q', 113, becomes 'Q', 81), and tests codes
 * for ASCII letters or digits.
 */
#include "ui/KeyCodeFolding.h"

int foldKeyCode (int keyCode) noexcept
{
    if (keyCode >= 'a' && keyCode <= 'z')
        return keyCode - ('a' - 'A');

    return keyCode;
}

bool isLetterKeyCode (int keyCode) noexcept
{
    return (keyCode >= 'A' && keyCode <= 'Z') || (keyCode >= 'a' && keyCode <= 'z');
}

bool isDigitKeyCode (int keyCode) noexcept
{
    return keyCode >= '0' && keyCode <= '9';
}
