#include "session/data/DataQuery.h"

bool TQuery::Open()
{
    Close();
    errorText_.clear();
    errorCode_ = 0;
    if (!Connection) {
        errorText_ = QStringLiteral("Connection not set.");
        return false;
    }
    auto r = Connection->query(Text().toStdString(), CommandTimeout);
    if (!r) {
        errorText_ = QString::fromStdString(Connection->lastError().message);
        errorCode_ = Connection->lastError().nativeCode;
        return false;
    }
    result_ = std::move(*r);
    row_ = 0;
    active_ = true;
    return true;
}

bool TQuery::ExecSQL()
{
    Close();
    errorText_.clear();
    errorCode_ = 0;
    if (!Connection) {
        errorText_ = QStringLiteral("Connection not set.");
        return false;
    }
    if (!Connection->query(Text().toStdString(), CommandTimeout)) {
        errorText_ = QString::fromStdString(Connection->lastError().message);
        errorCode_ = Connection->lastError().nativeCode;
        return false;
    }
    return true;
}

void TQuery::Close()
{
    result_ = db::Result{};
    row_ = 0;
    active_ = false;
}

QStringList TQuery::FieldNames() const
{
    QStringList names;
    for (const auto& c : result_.columns)
        names << QString::fromStdString(c);
    return names;
}
