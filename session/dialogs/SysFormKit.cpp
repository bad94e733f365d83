#include "session/dialogs/SysFormKit.h"


#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QAccessible>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QRegularExpression>
#include <QToolButton>
#include <QValidator>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char* const kPanelNo = "vtxPanelNo";

// Letters become upper case as they are typed.
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};

// Panels are found by their number, wherever the status bar's layout has
// put them.
QList<QWidget*> panelsOf(QStatusBar* bar)
{
    QList<QWidget*> out;
    if (!bar)
        return out;
    for (QWidget* w : bar->findChildren<QWidget*>())
        if (w->property(kPanelNo).isValid())
            out << w;
    std::sort(out.begin(), out.end(),
              [](QWidget* a, QWidget* b) { return a->property(kPanelNo).toInt() < b->property(kPanelNo).toInt(); });
    return out;
}

QStyle::StandardPixmap iconFor(int icon)
{
    switch (icon) {
    case 29: return QStyle::SP_DialogApplyButton;
    case 28: return QStyle::SP_MessageBoxInformation;
    case 72: return QStyle::SP_MessageBoxCritical;
    case 50: return QStyle::SP_MessageBoxWarning;
    case 101: return QStyle::SP_MessageBoxWarning;
    default: return QStyle::SP_MessageBoxQuestion;
    }
}

} // namespace

TStatusPanel::TStatusPanel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setAutoFillBackground(true);
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    setMinimumHeight(20);
}

void TStatusPanel::setOwnerDrawn(bool on)
{
    ownerDrawn_ = on;
    announce();
    update();
}

void TStatusPanel::setMessage(const QString& kind, const QString& text)
{
    messageKind_ = kind;
    messageText_ = text;
    announce();
    update();
}

void TStatusPanel::announce()
{
    // What the panel draws is what a screen reader hears: the message while
    // one is drawn, else the label's own text. Setting the name tells the
    // accessibility tree it changed.
    const QString name = ownerDrawn_ ? messageKind_ + QStringLiteral(": ") + messageText_ : QString();
    if (accessibleName() != name) {
        setAccessibleName(name); // tells the tree itself
    } else if (!name.isEmpty()) {
        // The same message again is news again.
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

void TStatusPanel::paintEvent(QPaintEvent* e)
{
    if (!ownerDrawn_) {
        QLabel::paintEvent(e);
        return;
    }
    QPainter p(this);
    sg_DrawStatusPanel(bar_, this, p, rect());
}

TStatusKindStyle sg_StatusKindStyle(const QString& kind)
{
    if (kind == QLatin1String("Msg"))
        return {QColor(213, 255, 213), Qt::black, 29};
    if (kind == QLatin1String("Info"))
        return {QColor(255, 243, 159), Qt::black, 28};
    if (kind == QLatin1String("Error"))
        return {QColor(255, 0, 0), Qt::white, 72};
    if (kind == QLatin1String("Warn"))
        return {QColor(255, 255, 0), Qt::black, 50};
    if (kind == QLatin1String("Alert"))
        return {QColor(255, 166, 166), Qt::black, 101};
    return {QColor(), Qt::black, 49};
}

void sg_AddStatusPanel(QStatusBar* bar, QWidget* panel, int width)
{
    if (!bar || !panel)
        return;
    panel->setProperty(kPanelNo, sg_StatusPanelCount(bar));
    if (auto* tp = qobject_cast<TStatusPanel*>(panel))
        tp->setStatusBar(bar);
    if (width > 0)
        panel->setFixedWidth(width);
    bar->addWidget(panel, width > 0 ? 0 : 1);
}

void sg_SetupStatusPanels(QStatusBar* bar, const QStringList& texts, const QList<int>& widths)
{
    for (int i = 0; i < texts.size(); ++i)
        sg_AddStatusPanel(bar, new TStatusPanel(texts[i]), i < widths.size() ? widths[i] : 0);
}

QStatusBar* sg_NewStatusBar(QWidget* form, const QString& code, const QString& title, int codeWidth)
{
    auto* bar = new QStatusBar(form);
    bar->setSizeGripEnabled(false);
    sg_SetupStatusPanels(bar, {code, title}, {codeWidth, 0});
    return bar;
}

int sg_StatusPanelCount(QStatusBar* bar)
{
    return static_cast<int>(panelsOf(bar).size());
}

QWidget* sg_StatusPanel(QStatusBar* bar, int index)
{
    const QList<QWidget*> panels = panelsOf(bar);
    return index >= 0 && index < panels.size() ? panels[index] : nullptr;
}

TStatusPanel* sg_StatusTextPanel(QStatusBar* bar, int index)
{
    return qobject_cast<TStatusPanel*>(sg_StatusPanel(bar, index));
}

void sg_SetStatusPanelText(QStatusBar* bar, int index, const QString& text)
{
    if (TStatusPanel* p = sg_StatusTextPanel(bar, index))
        p->setText(text);
}

bool sg_StatusPanel1IsButton(QStatusBar* bar)
{
    return qobject_cast<QAbstractButton*>(sg_StatusPanel(bar, 1)) != nullptr;
}

TStatusPanel* sg_StatusMessagePanel(QStatusBar* bar, int panelNo)
{
    if (panelNo < 1 || panelNo > 6)
        return nullptr;
    return sg_StatusTextPanel(bar, panelNo + (sg_StatusPanel1IsButton(bar) ? 1 : 0));
}

void sg_DrawStatusPanel(QStatusBar* bar, TStatusPanel* panel, QPainter& painter, const QRect& rect)
{
    Q_UNUSED(bar);
    if (!panel)
        return;
    // Only the six message panels carry a message; any other panel set
    // owner-drawn keeps an empty one.
    const QString kind = panel->messageKind(), text = panel->messageText();
    const TStatusKindStyle style = sg_StatusKindStyle(kind);

    QFont f = painter.font();
    f.setPointSize(8);
    painter.setFont(f);
    painter.fillRect(rect, style.background.isValid() ? style.background : panel->palette().color(panel->backgroundRole()));
    const QIcon icon = panel->style()->standardIcon(iconFor(style.icon));
    icon.paint(&painter, QRect(rect.left() + 6, rect.top() + 2, 16, 16));
    painter.setPen(style.text);
    painter.drawText(rect.adjusted(30, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    // Pending window messages are not run from here: this is the paint
    // handler itself, and the callers that change a panel already run them.
}

QString sg_DisplayText(const QString& text)
{
    QString s = text;
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

QAction* sg_FormAction(QWidget* owner, const char* name, const QString& caption, const QKeySequence& key)
{
    auto* a = new QAction(caption, owner);
    a->setObjectName(QLatin1String(name));
    if (!key.isEmpty()) {
        a->setShortcut(key);
        a->setToolTip(caption + QStringLiteral(" [") + key.toString(QKeySequence::NativeText) + QLatin1Char(']'));
    }
    owner->addAction(a);
    return a;
}

QLabel* sg_NavGroupLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

QString sg_NavButtonText(const QAction* action)
{
    // The key comes from the short-cut, or from the tool tip's "(key)"
    // when the window itself takes it (Esc).
    QString key;
    if (!action->shortcut().isEmpty()) {
        key = action->shortcut().toString(QKeySequence::NativeText);
        key.replace(QLatin1String("Return"), QLatin1String("Enter"));
    } else {
        static const QRegularExpression inTip(QStringLiteral("[(\\[]([^()\\[\\]]+)[)\\]]\\s*$"));
        const QRegularExpressionMatch m = inTip.match(action->toolTip());
        if (m.hasMatch())
            key = m.captured(1);
    }
    const QString text = action->text();
    return key.isEmpty() ? text : text + QStringLiteral(" [") + key + QLatin1Char(']');
}

void sg_FitNavButtons(QWidget* nav, int width)
{
    const QList<QToolButton*> buttons = nav->findChildren<QToolButton*>();
    int widest = 0;
    for (const QToolButton* b : buttons)
        widest = std::max(widest, b->sizeHint().width());
    // What the bar needs around its widest button.
    const int room = width - (nav->sizeHint().width() - widest);
    for (QToolButton* b : buttons) {
        QAction* a = b->defaultAction();
        const QString text = a ? a->iconText() : QString();
        const qsizetype key = text.lastIndexOf(QStringLiteral(" ["));
        if (b->sizeHint().width() <= room || key <= 0 || text.contains(QLatin1Char('\n')))
            continue;
        a->setIconText(text.left(key) + QLatin1Char('\n') + text.mid(key + 1));
        b->updateGeometry();
    }
}

QToolButton* sg_NavItem(QAction* action, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    action->setIconText(sg_NavButtonText(action));
    b->setDefaultAction(action);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

namespace {
class EnterOnToolButtons : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        auto* k = static_cast<QKeyEvent*>(e);
        if ((k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) ||
            (k->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto* b = qobject_cast<QToolButton*>(watched);
        if (!b || !b->hasFocus() || !b->isEnabled())
            return false;
        b->click();
        return true;
    }
};
} // namespace

void sg_EnterPressesToolButtons()
{
    static EnterOnToolButtons* filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new EnterOnToolButtons;
    qApp->installEventFilter(filter);
}

QFrame* sg_NavBar(QWidget* parent, const QList<TNavGroup>& groups, int width)
{
    auto* nav = new QFrame(parent);
    nav->setFrameShape(QFrame::StyledPanel);
    auto* navLay = new QVBoxLayout(nav);
    for (int i = 0; i < groups.size(); ++i) {
        if (i > 0)
            navLay->addSpacing(8);
        navLay->addWidget(sg_NavGroupLabel(groups[i].Caption, nav));
        for (QAction* a : groups[i].Actions)
            navLay->addWidget(sg_NavItem(a, nav));
    }
    navLay->addStretch(1);
    sg_FitNavButtons(nav, width);
    nav->setFixedWidth(width);
    return nav;
}

QWidget* sg_FirstFocusable(QWidget* area)
{
    if (!area)
        return nullptr;
    // The focus chain runs through the whole window; the first of the
    // area's own widgets in it that takes Tab is the one.
    for (QWidget* w = area->nextInFocusChain(); w && w != area; w = w->nextInFocusChain())
        if (area->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(area))
            return w;
    return nullptr;
}

void sg_PageKeys(QTabWidget* pages)
{
    auto turn = [pages](int step) {
        const int n = pages->count();
        for (int i = 1; i < n; ++i) {
            const int page = ((pages->currentIndex() + step * i) % n + n) % n;
            if (!pages->isTabVisible(page) || !pages->isTabEnabled(page))
                continue;
            pages->setCurrentIndex(page);
            // The control that had the focus is on the page just hidden.
            if (QWidget* first = sg_FirstFocusable(pages->currentWidget()))
                first->setFocus(Qt::TabFocusReason);
            return;
        }
    };
    const std::pair<QKeySequence, int> keys[] = {{QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
                                                 {QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1}};
    for (const auto& [key, step] : keys) {
        auto* s = new QShortcut(key, pages);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(s, &QShortcut::activated, pages, [turn, step = step] { turn(step); });
    }
}

QLineEdit* sg_UpperCaseEdit(QWidget* parent, const QString& name, bool password, int maxLength)
{
    auto* ed = new QLineEdit(parent);
    ed->setObjectName(name);
    if (maxLength > 0)
        ed->setMaxLength(maxLength);
    ed->setValidator(new UpperCaseValidator(ed));
    if (password) {
        ed->setEchoMode(QLineEdit::Password);
        ed->setStyleSheet(QStringLiteral("lineedit-password-character: 35;")); // '#'
    }
    return ed;
}

QHBoxLayout* sg_CloseButtonRow(QDialog* dialog, QPushButton*& button, bool centred)
{
    button = new QPushButton(QStringLiteral("Close"));
    button->setDefault(true);
    QObject::connect(button, &QPushButton::clicked, dialog, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(button);
    if (centred)
        row->addStretch(1);
    return row;
}
