#pragma once

/** The one form in which key codes are compared and stored: letters in upper case.
    The keyboard delivers letters in lower case on some systems and with Shift in upper
    case, so dispatch, capture and stored bindings all pass their codes through here.
    Other codes are returned unchanged. */
int foldKeyCode (int keyCode) noexcept;

/** True for 'A'..'Z' and 'a'..'z'. */
bool isLetterKeyCode (int keyCode) noexcept;

/** True for '0'..'9'. */
bool isDigitKeyCode (int keyCode) noexcept;
