#pragma once
// The schema version of the workstation's local database: read at sign-in
// (with the company database's version), recorded after an upgrade.

#include <QString>

// Reads Session.Env.DBVersion from the company database and PCDBVersion
// from the workstation's SYSTillControl row (inserting the row when it is
// missing). False after a reported failure.
bool dbv_CheckDBVersions();

// Records the version and today's date as the workstation's last upgrade.
bool dbv_UpdateDBVersion(const QString& version);

// Whether this build's schema version is above the workstation's, compared
// as plain text: "9.0.0" counts as above "14.29.41".
bool dbv_UpgradeNeeded();
