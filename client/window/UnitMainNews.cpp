// The window's side of the news popup and of the news client
// (UdpClientThread), which asks it to show a text.
#include "window/UnitMain.h"

#include "platform/Text.h"
#include "platform/vg/MessagePopup.h"
#include "platform/vg/Text.h"

void TFormMain::ShowNews(const std::string& text)
{
    PoupMessageText->SetText(platform::text::ToQString(text));
    if (!MessagePopup1->IsOpen()) MessagePopup1->Popup();
}

void TFormMain::NewsClientEnded(const UdpClientThread* client)
{
    if (UdpClient == client) UdpClient = nullptr;
}

void TFormMain::Button1Click()
{
    MessagePopup1->ClosePopup();
}
