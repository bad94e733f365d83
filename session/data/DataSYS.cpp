#include "session/data/DataSYS.h"

TsData* sData = nullptr;

TsData::TsData(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("sData"));
}

TsData::~TsData()
{
    if (sData == this)
        sData = nullptr;
}
