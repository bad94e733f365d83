#include "session/SysKWPMDI.h"

#include "session/dialogs/SysFormKit.h"
#include "session/SysSession.h"

#include <QAction>
#include <QCloseEvent>
#include <QGroupBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QPointer<QMdiArea>& area()
{
    static QPointer<QMdiArea> a;
    return a;
}

// The size a module window is meant to have (as placed, or as the user left
// it): a workspace too small for it fits it in for the time being, and it
// grows back when the workspace does.
const char* const kWantedSize = "vtxWantedSize";

class WantedSizeKeeper : public QObject {
public:
    using QObject::QObject;

    // Puts the window at its wanted size, no larger than the workspace.
    static void fit(QMdiSubWindow* sub, const QSize& avail)
    {
        const QSize wanted = sub->property(kWantedSize).toSize();
        if (!wanted.isValid() || sub->isMaximized() || sub->isMinimized())
            return;
        const QSize size = wanted.boundedTo(avail);
        if (sub->size() != size) {
            adjusting() = true;
            sub->resize(size);
            adjusting() = false;
        }
        // Kept inside the workspace where it now fits.
        const int x = qMax(0, qMin(sub->x(), avail.width() - sub->width()));
        const int y = qMax(0, qMin(sub->y(), avail.height() - sub->height()));
        if (QPoint(x, y) != sub->pos())
            sub->move(x, y);
    }
    static bool& adjusting()
    {
        static bool a = false;
        return a;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::Resize)
            return false;
        QMdiArea* a = area();
        if (!a)
            return false;
        if (watched == a->viewport()) {
            const QSize avail = static_cast<QResizeEvent*>(e)->size();
            // Only growing gives back: a shrinking workspace leaves the windows to Qt.
            if (avail.width() >= static_cast<QResizeEvent*>(e)->oldSize().width() &&
                avail.height() >= static_cast<QResizeEvent*>(e)->oldSize().height())
                for (QMdiSubWindow* sub : a->subWindowList())
                    fit(sub, avail);
        } else if (auto* sub = qobject_cast<QMdiSubWindow*>(watched); sub && !adjusting() && sub->isVisible()) {
            // A size the user chose in a workspace that holds it becomes the wanted one.
            const QSize size = static_cast<QResizeEvent*>(e)->size();
            const QSize avail = a->viewport()->size();
            if (!sub->isMaximized() && !sub->isMinimized() && size.width() < avail.width() && size.height() < avail.height())
                sub->setProperty(kWantedSize, size);
        }
        return false;
    }
};

WantedSizeKeeper* keeper()
{
    static WantedSizeKeeper* k = new WantedSizeKeeper;
    return k;
}
} // namespace

TMdiChildForm::TMdiChildForm(const QString& formCode, const QString& title, QWidget* parent)
    : QWidget(parent), formCode_(formCode)
{
    setObjectName(QStringLiteral("frm") + formCode);
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    statusBar_ = sg_NewStatusBar(this, formCode, title, 80);
    lay->addStretch(1);
    lay->addWidget(statusBar_);
    resize(900, 560);
}

void TMdiChildForm::setContent(QWidget* content)
{
    auto* lay = static_cast<QVBoxLayout*>(layout());
    // Replace the stretch that holds the place of the content.
    if (QLayoutItem* first = lay->itemAt(0); first && first->spacerItem())
        delete lay->takeAt(0);
    lay->insertWidget(0, content, 1);
}

QMdiSubWindow* TMdiChildForm::subWindow() const
{
    return qobject_cast<QMdiSubWindow*>(parentWidget());
}

void TMdiChildForm::closeScreen()
{
    if (QMdiSubWindow* w = subWindow())
        w->close();
    else
        close();
}

QAction* TMdiChildForm::newAction(const QString& text, const QString& name, const QKeySequence& key, const QString& tip)
{
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    if (!key.isEmpty()) {
        a->setShortcut(key);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
    }
    if (!tip.isEmpty())
        a->setToolTip(tip);
    return a;
}

QToolButton* TMdiChildForm::newNavButton(QAction* action, const QString& name)
{
    auto* b = new QToolButton(this);
    if (!name.isEmpty())
        b->setObjectName(name);
    // Its key on the button, as the Alt letters are.
    action->setIconText(sg_NavButtonText(action));
    b->setDefaultAction(action);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setAutoRaise(true);
    return b;
}

QGroupBox* TMdiChildForm::newNavGroup(const QString& title, const QList<QToolButton*>& buttons)
{
    auto* g = new QGroupBox(title, this);
    auto* l = new QVBoxLayout(g);
    for (QToolButton* b : buttons)
        l->addWidget(b);
    return g;
}

QWidget* TMdiChildForm::newNavPanel(const QList<QGroupBox*>& groups)
{
    auto* nav = new QWidget(this);
    nav->setFixedWidth(150);
    auto* navLay = new QVBoxLayout(nav);
    navLay->setContentsMargins(2, 2, 2, 2);
    for (QGroupBox* g : groups)
        navLay->addWidget(g);
    navLay->addStretch(1);
    sg_FitNavButtons(nav, 150);
    return nav;
}

void TMdiChildForm::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        closeScreen();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TMdiChildForm::closeEvent(QCloseEvent* e)
{
    if (!closed_) {
        closed_ = true;
        FormClose();
        smdi_RemoveWindowListRow(Hint);
    }
    e->accept();
}

void smdi_SetMdiArea(QMdiArea* a)
{
    area() = a;
    if (a)
        a->viewport()->installEventFilter(keeper());
}

QMdiArea* smdi_MdiArea()
{
    return area();
}

void smdi_PlaceAndShow(TMdiChildForm* form, int top)
{
    QMdiArea* a = area();
    if (!a) {
        form->show();
        return;
    }
    QMdiSubWindow* sub = form->subWindow();
    if (!sub) {
        sub = a->addSubWindow(form);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        // Closing the frame closes the form, which leaves the list.
        QObject::connect(form, &QObject::destroyed, sub, [sub] { sub->close(); });
        sub->setProperty(kWantedSize, form->size() + QSize(8, 30));
        sub->installEventFilter(keeper());
    }
    // Never larger than the visible workspace, so that the window's buttons
    // and status bar stay on the screen.
    // (A workspace not on the screen yet has no size to go by.)
    const QSize want = sub->property(kWantedSize).toSize();
    const QSize avail = a->isVisible() ? a->viewport()->size() : want.expandedTo(QSize(a->width(), top + want.height()));
    WantedSizeKeeper::adjusting() = true;
    sub->resize(want.boundedTo(avail));
    WantedSizeKeeper::adjusting() = false;
    const int y = qMax(0, qMin(top, avail.height() - sub->height()));
    sub->move(qMax(0, (avail.width() - sub->width()) / 2), y);
    sub->show();
    a->setActiveSubWindow(sub);
    sub->raise();
}

bool smdi_ShowChildForm(const ChildFormFactory& create, bool newInstance, const QString& positionCode)
{
    Q_UNUSED(newInstance);
    Q_UNUSED(positionCode);
    ++Session.WindowInstance;
    TMdiChildForm* form = create();
    form->Hint = QString::number(Session.WindowInstance);
    smdi_PlaceAndShow(form, 5);
    smdi_AddWindowListRow(form->objectName());
    return false;
}

void smdi_AddWindowListRow(const QString& formName)
{
    auto& list = Session.WindowList;
    if (list.isEmpty())
        list.append(TWindowListRow{});
    if (!list.first().FormTitle.trimmed().isEmpty())
        list.append(TWindowListRow{});
    TWindowListRow& row = list.last();
    row.FormTitle = Session.PendingWindowTitle;
    row.FormName = formName;
    row.No = Session.WindowInstance;
    Session.PendingWindowTitle.clear();
}

void smdi_RemoveWindowListRow(const QString& instanceNo)
{
    auto& list = Session.WindowList;
    for (int i = list.size() - 1; i >= 0; --i) {
        const TWindowListRow& r = list[i];
        if ((r.No == 0 ? QString() : QString::number(r.No)) != instanceNo)
            continue;
        if (list.size() == 1)
            list[0] = TWindowListRow{};
        else
            list.removeAt(i);
        return;
    }
}
