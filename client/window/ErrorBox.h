// The window's error box, for an error that ends a start-up step or a
// user's action: the program's own words in Simplified Chinese, followed by
// the system's reason where the system gave one. The error's full text goes
// to the log (mirvex.app) in one line.
#pragma once

#include <QString>

#include <exception>

class QWidget;

// What the box says about `error`.
QString ErrorBoxText(std::exception_ptr error);

// Logs `error` as what ended `action` and shows the box, captioned "Qorim",
// over `parent`; returns when the user has closed it.
void ShowErrorBox(QWidget* parent, const char* action, std::exception_ptr error);
