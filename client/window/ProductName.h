// The product's name as the user sees it: the window's caption and title,
// the logo, the message boxes and the application's display name.
#pragma once

#include <QString>

inline QString ProductName()
{
    return QStringLiteral("Qorim");
}
