#pragma once
// The workstation's local database: its connection and named queries. It
// writes no error log.

#include "session/data/DataQuery.h"
#include "platform/db/Connection.h"

#include <QList>
#include <QObject>
#include <QString>

class TtData : public QObject {
    Q_OBJECT
public:
    explicit TtData(QObject* parent = nullptr);
    ~TtData() override;

    // One attempt with Session.LocalDB. Invalid settings throw SettingsError
    // to the caller.
    bool ConnectDB_TIL();
    // Closes the update and work queries (tLoadQuery2 is left as it is).
    void Close_Query_TIL();
    // Runs Session.SQLBatch1 on the local database as one transaction.
    bool til_ExecSQL();
    // Rows changed by the last statement of the last batch run here
    // (0 after an empty, failed or row-less batch).
    long long LastRowsAffected() const { return lastRowsAffected_; }

    db::Connection VeltrixTILL;

    TQuery tUpdSQL{QStringLiteral("tUpdSQL"), &VeltrixTILL};
    TQuery tLoadQuery1{QStringLiteral("tLoadQuery1"), &VeltrixTILL};
    TQuery tLoadQuery2{QStringLiteral("tLoadQuery2"), &VeltrixTILL};
    TQuery tQuery1{QStringLiteral("tQuery1"), &VeltrixTILL};
    TQuery tQuery2{QStringLiteral("tQuery2"), &VeltrixTILL};
    TQuery tQuery3{QStringLiteral("tQuery3"), &VeltrixTILL};
    TQuery tQuery4{QStringLiteral("tQuery4"), &VeltrixTILL};
    TQuery tQuery5{QStringLiteral("tQuery5"), &VeltrixTILL};
    TQuery tQuery6{QStringLiteral("tQuery6"), &VeltrixTILL};
    TQuery tQuery7{QStringLiteral("tQuery7"), &VeltrixTILL};
    TQuery tQuery8{QStringLiteral("tQuery8"), &VeltrixTILL};
    TQuery tQuery9{QStringLiteral("tQuery9"), &VeltrixTILL};
    TQuery tQuery10{QStringLiteral("tQuery10"), &VeltrixTILL};
    TQuery tQuery11{QStringLiteral("tQuery11"), &VeltrixTILL};
    TQuery tQuery12{QStringLiteral("tQuery12"), &VeltrixTILL};

    // Every query of the module.
    QList<TQuery*> Queries();

private:
    long long lastRowsAffected_ = 0;
};

extern TtData* tData;
