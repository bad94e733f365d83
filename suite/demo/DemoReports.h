#pragma once
// The suite's standard report definitions as the demo ships them in the
// Common database (vcSysReports): the statement "DEB105R" of module "DEB",
// and the document forms over the report print tables: "QUOTE01" (orders
// and quotations) and "INV01" (invoices) of module "TIL", and "DEBPMT01"
// (payment receipts) of module "DEB".

#include "platform/db/Connection.h"

#include <string>
#include <vector>

namespace suite {

struct DemoReport {
    std::string modCode, repName, description, templateFile;
    std::string sql[5], orderBy[5], groupBy[5];
    std::string templateText; // the report template (JSON)
};

const std::vector<DemoReport>& demoReports();

// Adds every definition that the Common database lacks (by suite, module
// and name), the template as its blob. False with the reason in error.
bool installDemoReports(db::Connection& common, std::string& error);

} // namespace suite
