#pragma once
// Replaces the modal seam for a test: every modal form is recorded with its
// fields and answered from a script instead of being shown.

#include "session/SysModal.h"

#include <QDialog>
#include <QStringList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace testsupport {

struct ShownForm {
    QString code;
    QVariantMap fields;
};

// The forms shown, in order. Reading a form that was not shown fails the
// test instead of reading past the end (which would end the whole test
// program on a regression).
class ShownForms : public std::vector<ShownForm> {
public:
    const ShownForm& operator[](std::size_t i) const { return at(i); }
    ShownForm& operator[](std::size_t i) { return at(i); }
    const ShownForm& at(std::size_t i) const { return const_cast<ShownForms*>(this)->at(i); }
    ShownForm& at(std::size_t i)
    {
        if (i < size())
            return std::vector<ShownForm>::operator[](i);
        ADD_FAILURE() << "form " << i << " was not shown (" << size() << " shown)";
        static ShownForm none;
        none = ShownForm{};
        return none;
    }
};

class DialogRecorder {
public:
    DialogRecorder()
    {
        sg_SetModalRunner([this](TModalForm& f) {
            shown.push_back({f.formCode(), f.fields()});
            if (onShow)
                onShow(f);
            QString reply = replies.empty() ? defaultReply : replies.front();
            if (!replies.empty())
                replies.pop_front();
            if (reply != kDriven)
                f.answer(reply);
            return f.result();
        });
    }
    ~DialogRecorder() { sg_SetModalRunner({}); }
    DialogRecorder(const DialogRecorder&) = delete;
    DialogRecorder& operator=(const DialogRecorder&) = delete;

    // The reply of a form that onShow has already answered through its own
    // keys and buttons: it is left as the user left it.
    static inline const QString kDriven = QStringLiteral("(driven)");

    // Answers for the next forms, in order; then defaultReply.
    std::deque<QString> replies;
    QString defaultReply = QStringLiteral("CLOSE");
    // Called with each form before it is answered (to fill its fields).
    std::function<void(TModalForm&)> onShow;

    ShownForms shown;

    int count(const QString& code) const
    {
        int n = 0;
        for (const auto& s : shown)
            n += s.code == code;
        return n;
    }
    // The error numbers of the "System Error" dialogs shown, in order.
    QStringList errorNumbers() const
    {
        QStringList out;
        for (const auto& s : shown)
            if (s.code == QLatin1String("CMN001"))
                out << s.fields.value(QStringLiteral("xErrorNo")).toString();
        return out;
    }
};

} // namespace testsupport
