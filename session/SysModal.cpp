#include "session/SysModal.h"

#include <QCoreApplication>

namespace {
ModalRunner& runner()
{
    static ModalRunner r;
    return r;
}
} // namespace

void sg_SetModalRunner(ModalRunner r)
{
    runner() = std::move(r);
}

int sg_ShowModal(TModalForm& form)
{
    if (runner())
        return runner()(form);
    return form.exec();
}

void sg_ProcessMessages()
{
    QCoreApplication::processEvents();
}
