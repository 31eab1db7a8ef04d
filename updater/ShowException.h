// The updater's last resort at start-up: an error that escaped the entry
// routine is shown to the user in a message box.
#pragma once

#include <exception>

// Shows the exception's message (empty for an exception that carries none)
// in a modal error box captioned with the application's name, and returns
// when the user has closed it. Needs the application object.
void ShowException(std::exception_ptr exception);
