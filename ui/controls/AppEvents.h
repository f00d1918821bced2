// The program's own notifications between its windows, as in-process wx events. Each carries
// copies of what it reports, so a handler that runs later reads what was sent.
#pragma once

#include <wx/event.h>

// A toolbar combo box reports an address chosen in it: id and GetInt() are the combo button's
// command id, GetString() a copy of its edit text.
wxDECLARE_EVENT(MQ_EVT_COMBOBUTTON_SELCHANGE, wxCommandEvent);
// Show a desktop alert: the payload is the CAlertInfo read from the alert item while the
// vigilet's item map was valid.
wxDECLARE_EVENT(MQ_EVT_SHOW_ALERT, wxThreadEvent);
// The splash window's status text while the archive is read: GetString() is the folder being
// read; a GetInt() other than 0 empties the status line.
wxDECLARE_EVENT(MQ_EVT_UPDATE_SPLASH_TEXT, wxThreadEvent);
// Open a stored page (or an address) in the archived page view: GetString() is the address, the
// payload the stored result's mq::archive::CArchiveResultKey (store generation and reference; a
// negative reference for none).
wxDECLARE_EVENT(MQ_EVT_OPEN_URL, wxThreadEvent);
// The caption bar's close button was pressed; the bar has hidden itself.
wxDECLARE_EVENT(MQ_EVT_CAPTIONBAR_CLOSE, wxCommandEvent);
