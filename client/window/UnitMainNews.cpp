// The window's side of the news popup; the news client (UdpClientThread)
// fills and opens it.
#include "window/UnitMain.h"

#include "platform/vg/MessagePopup.h"

void TFormMain::Button1Click()
{
    MessagePopup1->ClosePopup();
}
