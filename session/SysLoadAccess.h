#pragma once
// Loads the signed-in user's access options and report access levels.

#include <QString>

#include <optional>

// Every access definition of the suite starts denied; the user group's
// options and then the user's own options for the branch are laid over
// them, module by module. Then the report access levels. Failures are
// reported and the load goes on.
void acc_LoadAllAccess(const QString& CO, const QString& Branch, const QString& UserCode);

// How a failed read of the supervisor's option is reported.
struct TSupervisorReadErrors {
    QString groupErrorNo, groupTable; // SYSGrpAccess read
    QString userErrorNo, userTable;   // SYSUserAccess read
    QString program, routine;
};

// A supervisor's option for one access of a module: the group's option, or
// the user's own one for the session branch when there is a row; "N" when
// neither has a row. Nothing after a read failure, which is reported.
std::optional<QString> acc_ReadSupervisorOption(const QString& userGroup, const QString& userCode, const QString& modCode,
                                                int accessNo, const TSupervisorReadErrors& errors);
