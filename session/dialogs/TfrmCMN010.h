#pragma once
// "Program Version Mismatch": shown when this program's version differs from
// the one the suite registered; closing it registers a newer version.

#include "session/SysModal.h"

#include <QLabel>
#include <QPushButton>

class TfrmCMN010 : public TModalForm {
    Q_OBJECT
public:
    explicit TfrmCMN010(QWidget* parent = nullptr);

    QString xEXEVersion, xSystemVersion;

    QString formCode() const override { return QStringLiteral("CMN010"); }
    QVariantMap fields() const override;
    void answer(const QString& reply) override;

    QLabel* lblPgmName;
    QLabel* lblEXEVersion;
    QLabel* lblSystemVersion;
    QPushButton* btnClose;

    // True when the system's version is older and the registered one was updated.
    bool CompareVersions();
    bool UpdateVersion(const QString& pgmName, const QString& version);

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void closeClicked();
};

// Compares this program's version with vcVersions; false only when the table
// cannot be read.
bool sg_CheckEXEVersion();
bool sg_ShowVersionMismatch();
