#pragma once
// Shared image lists and display stylers of the program's windows; no behaviour.

#include <QObject>

class TsData : public QObject {
    Q_OBJECT
public:
    explicit TsData(QObject* parent = nullptr);
    ~TsData() override;
};

extern TsData* sData;
