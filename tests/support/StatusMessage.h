#pragma once
// The message a window's own status bar shows in a message panel, as the
// user sees it.

#include "session/dialogs/SysFormKit.h"

#include <QStatusBar>
#include <QString>
#include <QWidget>

namespace testsupport {

struct StatusMessage {
    QString kind, text;
    bool shown = false; // the panel draws the message (not its own text)
};

inline StatusMessage statusMessageOf(QStatusBar* bar, int panelNo = 1)
{
    const TStatusPanel* p = sg_StatusMessagePanel(bar, panelNo);
    if (!p)
        return {};
    return {p->messageKind(), p->messageText(), p->ownerDrawn()};
}

// The form's own status bar (a direct child: never a status bar of a
// window inside it).
inline StatusMessage statusMessageOf(QWidget* form, int panelNo = 1)
{
    return statusMessageOf(form ? form->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly) : nullptr, panelNo);
}

} // namespace testsupport
