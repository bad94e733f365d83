// The schema catalogue of the local database: its files read cleanly, agree
// with their own counts and lists, build the CREATE texts the upgrade sends,
// and every definition is accepted by the embedded engine.

#include "platform/db/Connection.h"
#include "schema/SchemaCatalogue.h"
#include "tests/support/Corpus.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <map>
#include <set>

using testsupport::TempDir;

namespace {

// Takes its argument by value, so the caller's string keeps its spelling. Names are compared
// through this wherever case must not matter, as the database itself ignores it.
std::string lower(std::string s)
{
    // tolower is undefined for negative values other than EOF, so each char goes through unsigned
    // char first.
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Loads the catalogue on the first call and hands the same const object to each test that reads
// the real files. Read errors do not stop it: they stay in errors(), so a damaged file can also
// show up as wrong totals or missing names in tests that never look at ok().
const SchemaCatalogue& catalogue()
{
    static const SchemaCatalogue cat = SchemaCatalogue::load(SchemaCatalogue::defaultFolder());
    return cat;
}

// Turns a list into one text, {"A", "B"} into "A, B" and an empty list into "". Tests use it for
// failure messages and also to compare a whole list in one check, which makes the order of the
// items part of the expectation.
std::string joined(const std::vector<std::string>& v)
{
    std::string s;
    for (const auto& x : v)
        s += (s.empty() ? "" : ", ") + x;
    return s;
}

// Ignores case on both sides, unlike column() below, which wants the exact spelling.
bool hasColumn(const SchemaTable& t, const std::string& name)
{
    return std::any_of(t.columns.begin(), t.columns.end(), [&](const SchemaColumn& c) { return lower(c.name) == lower(name); });
}

// The pointer returned points into t.columns, so it is good only as long as the table is. It is
// null when no column has exactly this name.
const SchemaColumn* column(const SchemaTable& t, const std::string& name)
{
    for (const auto& c : t.columns)
        if (c.name == name)
            return &c;
    return nullptr;
}

// Every column change that runs on a table: the lists of the structures naming
// it, then its own list.
std::vector<SchemaChange> changesOn(const SchemaCatalogue& cat, const SchemaTable& t)
{
    // Structures are matched by changeTables and not by t.structure, since a structure's list may
    // leave out some of its tables or name a table built on its own columns. Entries are appended
    // as they stand, so a column changed by both lists appears twice.
    std::vector<SchemaChange> out;
    for (const auto& s : cat.structures())
        for (const auto& n : s.changeTables)
            if (lower(n) == lower(t.name))
                out.insert(out.end(), s.changes.begin(), s.changes.end());
    out.insert(out.end(), t.changes.begin(), t.changes.end());
    return out;
}

} // namespace

TEST(SchemaCatalogue, FilesReadWithoutErrors)
{
    const auto& cat = catalogue();
    EXPECT_TRUE(cat.ok()) << joined(cat.errors());
    // Without this check an empty catalogue would pass the tests that only loop over tables, as
    // their bodies would never run.
    EXPECT_FALSE(cat.tables().empty());
}

// A header such as "table Other (2 columns)" states its own count, and that is held against the
// columns actually read, so a line lost or added in a list shows up. A table built on a structure
// carries the structure's count.
TEST(SchemaCatalogue, EveryTableHasItsDeclaredColumnsWithTheKeyFirst)
{
    const auto& cat = catalogue();
    for (const auto& s : cat.structures())
        EXPECT_EQ(static_cast<int>(s.columns.size()), s.declaredColumns) << "structure " << s.name;
    // The three tables whose key is spelled RECID; the key constraint still names [RecID].
    const std::set<std::string> upperKey = {"SYSBranch", "SYSBRShare", "SYSUserGroup"};
    for (const auto& t : cat.tables()) {
        EXPECT_EQ(static_cast<int>(t.columns.size()), t.declaredColumns) << t.name;
        // Must stop the test here, because the next checks read columns[0].
        ASSERT_FALSE(t.columns.empty()) << t.name;
        // The comparison is exact: the create text carries the key's spelling through, so RECID
        // and RecID give different statements.
        EXPECT_EQ(t.columns[0].name, upperKey.count(t.name) ? "RECID" : "RecID") << t.name;
        EXPECT_EQ(t.columns[0].definition, "int IDENTITY(1, 1) NOT NULL") << t.name;
    }
}

// Pins the size of the whole catalogue. Adding or removing a table, index or widened column means
// changing these numbers together with the files; the table and index totals are used again in the
// embedded engine test at the end.
TEST(SchemaCatalogue, TotalsOfAnEmptyDatabase)
{
    const auto& cat = catalogue();
    int structureTables = 0, indexes = 0, indexedTables = 0, widened = 0, widenedTables = 0;
    for (const auto& t : cat.tables()) {
        // A bool adds 0 or 1, so this counts the tables that have a structure, while the lines for
        // indexes and widened add up list lengths.
        structureTables += !t.structure.empty();
        indexes += static_cast<int>(t.indexes.size());
        indexedTables += !t.indexes.empty();
        widened += static_cast<int>(t.widened.size());
        widenedTables += !t.widened.empty();
    }
    EXPECT_EQ(cat.tables().size(), 158u); // one primary key each
    EXPECT_EQ(cat.structures().size(), 7u);
    // These 22 tables are created with their structures. The other 136 are in the create order,
    // and 22 + 136 gives the 158 above.
    EXPECT_EQ(structureTables, 22);
    EXPECT_EQ(indexes, 207);
    EXPECT_EQ(indexedTables, 126);
    EXPECT_EQ(widened, 180);
    EXPECT_EQ(widenedTables, 89);
}

// Counts how often each table would be created, first through the structures and then through the
// create order, and wants exactly one for each. A table left out would be missing from a new
// database, and one listed twice would fail on its second CREATE.
TEST(SchemaCatalogue, CreateOrdersCoverEveryTableOnce)
{
    const auto& cat = catalogue();
    std::vector<std::string> structureOrder;
    for (const auto& s : cat.structures())
        structureOrder.push_back(s.name);
    // Structures are created in the order in which the catalogue holds them.
    EXPECT_EQ(cat.structureCreateOrder(), structureOrder);

    // The keys are lower case so that two spellings of one table count as the same table.
    std::map<std::string, int> created; // lower-case name -> times
    for (const auto& kind : cat.structureCreateOrder()) {
        const auto* s = cat.structure(kind);
        ASSERT_NE(s, nullptr) << kind;
        for (const auto& t : s->tables)
            ++created[lower(t)];
    }
    for (const auto& name : cat.createOrder()) {
        const auto* t = cat.table(name);
        ASSERT_NE(t, nullptr) << name << " is created but has no definition";
        EXPECT_EQ(t->name, name) << "the create order spells the name as the definition does";
        // A table with a structure has already been counted in the loop above, so listing it here
        // as well would create it twice.
        EXPECT_TRUE(t->structure.empty()) << name << " is built on a structure and created with it";
        ++created[lower(name)];
    }
    EXPECT_EQ(cat.createOrder().size(), 136u);
    // Indexing the map adds a missing table with 0, so a table that nothing creates fails here
    // with its name.
    for (const auto& t : cat.tables())
        EXPECT_EQ(created[lower(t.name)], 1) << t.name;
    // After the loop above the map holds each catalogue table, so it can only be larger than the
    // catalogue. That happens when a structure lists a table without a definition, which the first
    // loop does not look up.
    EXPECT_EQ(created.size(), cat.tables().size());

    // Phase 1: three old work tables go for good; the fourth is created again empty.
    EXPECT_EQ(joined(cat.dropOrder()), "TempPurOrdHdrClm, TempPurOrdDetClm, TempPurOrdDetDeals, TempPURXPODetPrice");
    // Compares two truth values: the table must be defined exactly when it is the one that is
    // created again. A definition for one of the other three fails just as a missing one for
    // TempPURXPODetPrice does.
    for (const auto& name : cat.dropOrder())
        EXPECT_EQ(cat.table(name) != nullptr, name == "TempPURXPODetPrice") << name;
}

// Checks both directions: each name in the change order has a change list, and each table with a
// change list is in the order. A table missing from the order would have changes that the order
// never reaches.
TEST(SchemaCatalogue, EveryChangeListIsInTheChangeOrders)
{
    const auto& cat = catalogue();
    std::vector<std::string> withChanges;
    for (const auto& t : cat.tables())
        if (!t.changes.empty())
            withChanges.push_back(t.name);
    std::vector<std::string> order = cat.changeOrder();
    // A set drops repeats, so its size falls below the list's when a name occurs twice.
    EXPECT_EQ(std::set<std::string>(order.begin(), order.end()).size(), order.size()) << "a table twice in the change order";
    for (const auto& name : order) {
        const auto* t = cat.table(name);
        ASSERT_NE(t, nullptr) << name;
        EXPECT_FALSE(t->changes.empty()) << name << " is in the change order without a change list";
    }
    for (const auto& name : withChanges)
        EXPECT_NE(std::find(order.begin(), order.end(), name), order.end()) << name << " has changes but is not in the change order";
    EXPECT_EQ(order.size(), withChanges.size());
    EXPECT_EQ(order.size(), 50u);

    std::vector<std::string> structuresWithChanges;
    for (const auto& s : cat.structures()) {
        if (!s.changes.empty())
            structuresWithChanges.push_back(s.name);
        // A structure has both a change list and tables to run it on, or neither. One without the
        // other would be a list that runs nowhere or tables with nothing to run.
        EXPECT_EQ(s.changes.empty(), s.changeTables.empty()) << s.name;
        for (const auto& t : s.changeTables)
            EXPECT_NE(cat.table(t), nullptr) << s.name << " changes run on unknown table " << t;
    }
    // The change order follows the order of the structures themselves. Six of the seven have
    // changes, so one is absent from the text below.
    EXPECT_EQ(cat.structureChangeOrder(), structuresWithChanges);
    EXPECT_EQ(joined(cat.structureChangeOrder()), "header, detail-line, payment, serial-number, bill-payment, line-dispatch");
    // The two structure lists that do not run on exactly the structure's tables.
    EXPECT_EQ(joined(cat.structure("serial-number")->changeTables), "DOCSerials, TempSerials, TempGRVDSer");
    EXPECT_EQ(joined(cat.structure("line-dispatch")->changeTables), "TempDetLineDisp, DOCDetLineDisp, POSParkDetLineDisp");
}

// An index name is its table's name, "_idx" and two digits, as in LinesB_idx01. Case may differ in
// the prefix, but the differing names are collected and compared with a fixed list, so a new one
// does not slip in unnoticed.
TEST(SchemaCatalogue, IndexNamesFollowTheTableNameAndAreUnique)
{
    const auto& cat = catalogue();
    std::set<std::string> names;
    std::vector<std::string> otherCase;
    for (const auto& t : cat.tables()) {
        for (const auto& ix : t.indexes) {
            const std::string prefix = t.name + "_idx";
            // This length check comes first and stops the test, because the digit checks below
            // read the two characters after the prefix.
            ASSERT_EQ(ix.name.size(), prefix.size() + 2) << ix.name;
            EXPECT_EQ(lower(ix.name.substr(0, prefix.size())), lower(prefix)) << ix.name;
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(ix.name[prefix.size()])) &&
                        std::isdigit(static_cast<unsigned char>(ix.name[prefix.size() + 1])))
                << ix.name;
            EXPECT_NE(ix.name.substr(prefix.size()), "00") << "_idx00 is the primary key: " << ix.name;
            // This comparison minds case, while the one above does not, so it picks out names that
            // differ from their table's in case alone.
            if (ix.name.compare(0, prefix.size(), prefix) != 0)
                otherCase.push_back(ix.name);
            // The upgrade looks index names up across the whole database.
            EXPECT_TRUE(names.insert(lower(ix.name)).second) << ix.name << " is given twice";
            for (const auto& c : ix.columns)
                EXPECT_TRUE(hasColumn(t, c)) << ix.name << " names " << c << ", which " << t.name << " lacks";
            // Rebuilds the column text from the names, so CO and Qty give "[CO], [Qty]". The
            // stored text goes unchanged between the brackets of CREATE INDEX, so it must agree
            // with the list of columns.
            std::string text;
            for (const auto& c : ix.columns)
                text += (text.empty() ? "[" : ", [") + c + "]";
            EXPECT_EQ(ix.columnText, text);
        }
    }
    // Names written with another case than their table; the database does not mind.
    EXPECT_EQ(joined(otherCase), "SysAP_idx01, SysAP_idx02, STKCprGroup_idx01, STKCprSupplier_idx01, STKCprVIPCats_idx01");
    // The one table whose numbering does not start at 01.
    ASSERT_EQ(cat.table("ImportDetails")->indexes.size(), 1u);
    // Pinned so that nobody renumbers it to 01 for the sake of order; the name is what identifies
    // the index.
    EXPECT_EQ(cat.table("ImportDetails")->indexes[0].name, "ImportDetails_idx02");
}

// Only the codes listed here may be widened, each at most once per table. Names are matched
// against the set with their exact case.
TEST(SchemaCatalogue, WidenedColumnsAreCompanyAndBranchCodes)
{
    const auto& cat = catalogue();
    const std::set<std::string> codes = {"CO", "Branch", "DestCO", "DestBranch", "SourceBranch", "DefCO", "DefBranch",
                                         "DefHQBranch", "SHSTK", "SHCRD", "SHDEB", "SHGLG", "SHPUR", "SHVIP"};
    std::vector<std::string> lacking;
    for (const auto& t : cat.tables()) {
        std::set<std::string> seen;
        for (const auto& w : t.widened) {
            EXPECT_TRUE(codes.count(w)) << t.name << "." << w;
            EXPECT_TRUE(seen.insert(w).second) << t.name << "." << w << " is given twice";
            // A listed column that the table lacks is no read error, so such entries are gathered
            // and compared with the known ones below.
            if (!hasColumn(t, w))
                lacking.push_back(t.name + "." + w);
        }
    }
    // Listed for widening on tables that have no such column: the pass leaves them alone.
    EXPECT_EQ(joined(lacking), "SYSUser.CO, POSVouchers.Branch");
}

// Finds the columns that a change list adds but the table's own definition does not have. Change
// lists are not folded into the definitions, so a table freshly created from its definition lacks
// these columns until its changes run.
TEST(SchemaCatalogue, ColumnsThatOnlyChangesAdd)
{
    const auto& cat = catalogue();
    const std::string vessa = "VessaDiscExcl, VessaDiscIncl";
    const std::map<std::string, std::string> expected = {
        {"SYSUser", "ProfitCalcCost"},
        {"DEBMaster", "InterCO, ContraCRDAccount"},
        {"STKMaster", "ListCostExcl, ListCostIncl, MiscCostInput, MiscReserved, FabricGramsSQM, FabricWidth, "
                      "FabricGramsMeter, FabricCoreWeight, GRVBinLocation, MiscBuyoutItem"},
        {"POSTillHistory", "BioID"},
        {"DOCDetails", vessa},
        {"POSParkDetails", vessa},
        {"TempDetails", vessa},
        {"TempDetailsParked", vessa},
        {"TempComboDetails", vessa},
        {"ImportDetails", vessa},
        {"DOCPayments", "NoOfBox"},
        {"TempPayments", "NoOfBox"},
        {"TempDocDet", "IBTReqNo"},
        {"TempGLGSplits", "Branch"},
        {"TempGRVDBoxes", "BoxLabel"},
        {"TempGRVDClm", "GLSubAccNo"},
        {"TempGRVHDisc", "GLSubAccNo"},
        {"TempPurOrdHdrRule", "SalesOrder"},
        {"TempGRVDSer", "NoOfBox, DispatchNo"},
    };
    std::map<std::string, std::string> found;
    for (const auto& t : cat.tables()) {
        std::vector<std::string> added;
        // The order here is the structures' changes first and then the table's own, and it decides
        // the order in the expected texts. A column added by two lists would be named twice.
        for (const auto& ch : changesOn(cat, t))
            if (ch.op == SchemaChangeOp::Add && !hasColumn(t, ch.column))
                added.push_back(ch.column);
        // Tables without such a column must stay out of the map, since an empty entry would make
        // it differ from the expected one.
        if (!added.empty())
            found[t.name] = joined(added);
    }
    EXPECT_EQ(found, expected);
}

// Looks up sample changes and checks the type, size and default read for each. Parts that a change
// does not have are empty texts: a drop has none of the three, and float and ntext have no size.
TEST(SchemaCatalogue, ChangesCarryTheColumnRoutineArguments)
{
    const auto& cat = catalogue();
    struct Case {
        const char* owner; // table, or "structure:<kind>"
        const char* column;
        SchemaChangeOp op;
        const char* type;
        const char* size;
        const char* defaultValue;
    };
    const Case cases[] = {
        {"SYSUser", "ProfitCalcCost", SchemaChangeOp::Add, "nvarchar", "1", ""},
        {"SysControl", "ParamUpdate", SchemaChangeOp::Add, "nvarchar", "1", "N"},
        {"DEBMaster", "CostPlusCode", SchemaChangeOp::Add, "nvarchar", "1", "A"},
        {"DEBMaster", "Route", SchemaChangeOp::Alter, "nvarchar", "50", ""},
        {"STKMaster", "IntegrationFlags", SchemaChangeOp::Add, "nvarchar", "15", "NNNNNNNNNNNNNNN"},
        {"STKMaster", "ListCostExcl", SchemaChangeOp::Add, "float", "", ""},
        {"STKMaster", "OnlineURL", SchemaChangeOp::Alter, "nvarchar", "max", ""},
        {"SYSTax", "TaxDesc", SchemaChangeOp::Alter, "nvarchar", "50", ""},
        {"TempGRVHPOrd", "TxTp", SchemaChangeOp::Alter, "nvarchar", "6", ""},
        {"TempPurOrdDet", "PeriodAvgCalcInd", SchemaChangeOp::Add, "nvarchar", "1", "N"},
        {"structure:header", "OnlineAccount", SchemaChangeOp::Alter, "nvarchar", "50", ""},
        {"structure:detail-line", "Transport", SchemaChangeOp::Drop, "", "", ""},
        {"structure:payment", "Response", SchemaChangeOp::Add, "ntext", "", ""},
        {"structure:bill-payment", "ErrorText", SchemaChangeOp::Add, "nvarchar", "max", ""},
    };
    for (const auto& c : cases) {
        std::string owner = c.owner;
        const std::vector<SchemaChange>* list = nullptr;
        // rfind with position 0 tests only the start of the text. "structure:" is 10 characters
        // long, so "structure:payment" leaves "payment" as the kind.
        if (owner.rfind("structure:", 0) == 0)
            list = &cat.structure(owner.substr(10))->changes;
        else
            list = &cat.table(owner)->changes;
        // Searches from the back, so if a list has the same operation on a column more than once,
        // the last one is compared.
        auto it = std::find_if(list->rbegin(), list->rend(), [&](const SchemaChange& ch) { return ch.column == c.column && ch.op == c.op; });
        ASSERT_NE(it, list->rend()) << owner << "." << c.column;
        EXPECT_EQ(it->type, c.type) << owner << "." << c.column;
        EXPECT_EQ(it->size, c.size) << owner << "." << c.column;
        EXPECT_EQ(it->defaultValue, c.defaultValue) << owner << "." << c.column;
    }
    // Lists keep their order, alters and adds interleaved as written.
    const auto& stk = cat.table("STKMaster")->changes;
    // Stops the test on another length, because the checks below use fixed positions up to 14. A
    // change inserted near the front moves those positions as well as the total.
    ASSERT_EQ(stk.size(), 46u);
    EXPECT_EQ(stk.front().column, "AvgSalesQty");
    EXPECT_EQ(stk[10].column, "OnlineURL");
    EXPECT_EQ(stk[11].op, SchemaChangeOp::Alter);
    EXPECT_EQ(stk[11].column, "Descriptions");
    EXPECT_EQ(stk[14].op, SchemaChangeOp::Add);
    EXPECT_EQ(stk.back().column, "DeliveryItem");
    const auto& detail = cat.structure("detail-line")->changes;
    EXPECT_EQ(detail.front().column, "LicenseNo");
    EXPECT_EQ(detail.back().op, SchemaChangeOp::Alter);
    EXPECT_EQ(detail.back().column, "SizeCode");
}

// The catalogue files use short type words, and this checks the SQL they become, first on columns
// of real tables and then on single words. "int" becomes "int DEFAULT 0 NOT NULL", while "int
// DEFAULT 0" stays as written and so leaves out NOT NULL.
TEST(SchemaCatalogue, TypeWordsGiveTheirDefinitionTexts)
{
    const auto& cat = catalogue();
    struct Case {
        const char* table;
        const char* column;
        const char* definition;
    };
    const Case cases[] = {
        {"SvrTrig", "RetryCnt", "int DEFAULT 0 NOT NULL"},
        {"SYSAudit", "OldValue", "float DEFAULT 0 NOT NULL"},
        {"SvrTrig", "Status", "nvarchar(1)"},
        {"SYSDebugLogs", "LogData", "nvarchar(max)"},
        {"SYSSettings", "DefCO", "varchar(10)"},
        {"STKMaster", "OrdCase", "char(1)"},
        {"SYSMessage", "MsgText", "ntext NULL"},
        {"SYSRepImages", "ImageData", "image NULL"},
        {"SYSUserBiometrics", "FPData", "sql_variant NULL"},
        {"STKSerialMst", "GRVNo", "int DEFAULT 0"},
        {"STKSerialMst", "Tare", "float DEFAULT 0"},
        {"STKBinLoc", "BinSize", "float DEFAULT 0"},
        {"SYSSaveGrids", "UserCode", "nvarchar(10) NOT NULL"},
        {"SYSSaveGrids", "GridSettings", "ntext NOT NULL"},
        {"DOCHeader", "OnlineAccount", "nvarchar(10)"},
        {"ORDDetLineDisp", "Notes", "int DEFAULT 0 NOT NULL"},
    };
    for (const auto& c : cases) {
        const auto* t = cat.table(c.table);
        ASSERT_NE(t, nullptr) << c.table;
        const auto* col = column(*t, c.column);
        ASSERT_NE(col, nullptr) << c.table << "." << c.column;
        EXPECT_EQ(col->definition, c.definition) << c.table << "." << c.column;
    }

    // An empty text means the word is not accepted. That covers types the catalogue does not know,
    // nvarchar without a length, char(max), and known words with something extra behind them.
    const std::pair<const char*, const char*> words[] = {
        {"key", "int IDENTITY(1, 1) NOT NULL"}, {"int", "int DEFAULT 0 NOT NULL"},
        {"float", "float DEFAULT 0 NOT NULL"},  {"ntext", "ntext NULL"},
        {"nvarchar(25)", "nvarchar(25)"},       {"int DEFAULT 0", "int DEFAULT 0"},
        {"money", ""},                          {"nvarchar", ""},
        {"char(max)", ""},                      {"nvarchar(10) NULLABLE", ""},
        {"key NOT NULL", ""},                   {"decimal(18, 2)", ""},
    };
    for (const auto& [word, text] : words)
        EXPECT_EQ(schemaDefinitionText(word), text) << word;
}

// The padding counts the brackets: "[A]" is 3 characters and gets 22 spaces. A name of 23
// characters fills the 25 exactly and one of 25 makes 27, so in both cases the type follows the
// bracket with no space. Long names are never cut.
TEST(SchemaCatalogue, CreateTextPadsNamesToTwentyFiveCharacters)
{
    std::vector<SchemaColumn> cols = {{"RecID", "int IDENTITY(1, 1) NOT NULL"},
                                      {"A", "nvarchar(1)"},
                                      {"ExactlyTwentyThreeChars", "int DEFAULT 0 NOT NULL"},
                                      {"ALongerNameThanTwentyFive", "float DEFAULT 0 NOT NULL"}};
    EXPECT_EQ(schemaCreateTableText("T", cols),
              "CREATE TABLE [dbo].[T] ([RecID]                  int IDENTITY(1, 1) NOT NULL,"
              "[A]                      nvarchar(1),"
              "[ExactlyTwentyThreeChars]int DEFAULT 0 NOT NULL,"
              "[ALongerNameThanTwentyFive]float DEFAULT 0 NOT NULL )");
    // An unknown table gives an empty text, not an error, so a caller must check for it before
    // sending the statement.
    EXPECT_EQ(catalogue().createTableText("NoSuchTable"), "");
    // A structure's table is the structure's text under the table's own name.
    auto afterName = [](const std::string& s) { return s.substr(s.find("] (")); };
    // The lookup ignores case, but the text must carry the name as the definition spells it, which
    // the next check confirms.
    std::string parked = catalogue().createTableText("tempdetailsparked");
    EXPECT_EQ(parked.rfind("CREATE TABLE [dbo].[TempDetailsParked] ([RecID]", 0), 0u);
    EXPECT_EQ(afterName(parked), afterName(catalogue().createTableText("DOCDetails")));
}

// The statements of the schema upgrade recorded in the SQL corpus carry the
// same CREATE texts and index columns as the catalogue builds.
TEST(SchemaCatalogue, MatchesTheStatementCorpus)
{
    const auto& cat = catalogue();
    auto entries = testsupport::parseCorpus(std::filesystem::path(VTX_TESTS_DIR) / "corpus" / "schema_upgrade.sql");
    int creates = 0, indexes = 0;
    for (const auto& e : entries) {
        std::string sql = e.sql;
        // Line ends after the recorded statement are not part of it and would break the exact
        // comparison below.
        while (!sql.empty() && (sql.back() == '\n' || sql.back() == '\r'))
            sql.pop_back();
        const std::string createPrefix = "SysFuncTill.dbg_Create_";
        // An index entry starts with "dbg_CreateIndex" and has no underscore after "Create", so it
        // does not match this prefix and each entry enters at most one of the two branches.
        if (e.name.rfind(createPrefix, 0) == 0) {
            std::string table = e.name.substr(createPrefix.size());
            // Keeps the part before the first dot; without a dot the find gives npos and the whole
            // rest is the table name.
            table = table.substr(0, table.find('.'));
            ASSERT_NE(cat.table(table), nullptr) << table;
            // The recorded statement ends in " ;", which createTableText does not write.
            EXPECT_EQ(cat.createTableText(table) + " ;", sql) << e.name;
            ++creates;
        }
        if (e.name.rfind("SysFuncTill.dbg_CreateIndex", 0) == 0) {
            // CREATE NONCLUSTERED INDEX [I] ON [dbo].[T]  (cols) WITH ...
            auto nameStart = sql.find('[') + 1;
            std::string index = sql.substr(nameStart, sql.find(']', nameStart) - nameStart);
            // "[dbo].[" is 7 characters long, so this is the first character of the table name.
            // The "  (" below is 3 long, its two spaces included, and leads to the first column in
            // the same way.
            auto tableStart = sql.find("[dbo].[") + 7;
            std::string table = sql.substr(tableStart, sql.find(']', tableStart) - tableStart);
            auto colsStart = sql.find("  (") + 3;
            std::string columns = sql.substr(colsStart, sql.find(") WITH") - colsStart);
            const auto* t = cat.table(table);
            ASSERT_NE(t, nullptr) << table;
            auto it = std::find_if(t->indexes.begin(), t->indexes.end(), [&](const SchemaIndex& ix) { return ix.name == index; });
            ASSERT_NE(it, t->indexes.end()) << index;
            EXPECT_EQ(it->columnText, columns) << index;
            ++indexes;
        }
    }
    // The totals guard against a corpus that is empty or whose entries were renamed, where the
    // loop would compare nothing and still pass.
    EXPECT_EQ(creates, 9);
    EXPECT_EQ(indexes, 6);
}

// Each case writes one faulty a.txt and checks that the first problem names the file, the line and
// the cause. In the first case the table line is 1, "columns:" is 2, the key is 3 and "A money" is
// 4, hence "a.txt:4". Comment lines and blank lines count too.
TEST(SchemaCatalogue, ReportsWhatItCannotRead)
{
    struct Case {
        const char* what;
        const char* text;
        const char* error; // expected start of the first error
    };
    const Case cases[] = {
        {"unknown type word", "table T (2 columns)\n  columns:\n    RecID key\n    A money\n", "a.txt:4: unknown type word 'money'"},
        {"key not first", "table T (2 columns)\n  columns:\n    A int\n    RecID key\n", "a.txt:3: the first column must be the key"},
        {"change without op", "table T (1 columns)\n  columns:\n    RecID key\n  changes:\n    A int\n",
         "a.txt:5: a column change starts with add, alter or drop"},
        {"default on alter", "table T (1 columns)\n  columns:\n    RecID key\n  changes:\n    alter A nvarchar(5) \"X\"\n",
         "a.txt:5: after the type only an add may give a default"},
        {"unknown structure", "table T (mystery structure)\n  widened: CO\n", "a.txt:1: table T is not among the tables of the mystery structure"},
        {"table twice", "table T (1 columns)\n  columns:\n    RecID key\ntable t (1 columns)\n", "a.txt:4: table t is given twice"},
        {"unknown order", "order sideways\n  T\n", "a.txt:1: unknown order list 'sideways'"},
        {"item outside a list", "table T (1 columns)\n    RecID key\n", "a.txt:2: line outside a columns, changes or indexes list"},
        {"bad index", "table T (1 columns)\n  indexes:\n    T_idx01 CO, Branch\n", "a.txt:3: expected: <Index>"},
        {"comments count as lines", "# notes\n\ntable T (1 columns)\n  columns:\n    RecID nvarchar\n", "a.txt:5: unknown type word 'nvarchar'"},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so that the only file loaded is the one just written.
        TempDir dir;
        // The stream is a temporary that closes at the end of the statement, so the text is on
        // disk before load reads it.
        std::ofstream(dir.path() / "a.txt") << c.text;
        auto cat = SchemaCatalogue::load(dir.path());
        ASSERT_FALSE(cat.ok()) << c.what;
        // Only the start of the first error is compared, so the rest of the wording and any errors
        // that follow from the first are left open.
        EXPECT_EQ(cat.errors()[0].rfind(c.error, 0), 0u) << c.what << ": " << cat.errors()[0];
    }

    // A folder without files must be reported, or a wrong path would look like a valid catalogue
    // with no tables.
    TempDir empty;
    auto none = SchemaCatalogue::load(empty.path());
    ASSERT_FALSE(none.ok());
    EXPECT_NE(none.errors()[0].find("no catalogue files"), std::string::npos);
}

// Small files written here show how the parts refer to each other. File 1 runs changes on Other,
// which file 2 defines, and file 2 orders line-item, which file 1 defines, so whichever is read
// first, names can only be checked once both are in.
TEST(SchemaCatalogue, ReadsAStructureAndItsTablesAcrossFiles)
{
    TempDir dir;
    std::ofstream(dir.path() / "1.txt") << "structure line-item (3 columns)\n"
                                           "  tables: LinesA, LinesB\n"
                                           "  columns:\n"
                                           "    RecID key\n"
                                           "    CO nvarchar(5)\n"
                                           "    Qty float\n"
                                           "  changes on: LinesB, Other\n"
                                           "  changes:\n"
                                           "    add Extra, More nvarchar(3) \"x y\"\n"
                                           "    drop Old, Older\n"
                                           "table LinesB (line-item structure)\n"
                                           "  widened: CO\n"
                                           "  indexes:\n"
                                           "    LinesB_idx01 (CO, Qty)\n";
    std::ofstream(dir.path() / "2.txt") << "table Other (2 columns)\n"
                                           "  columns:\n"
                                           "    RECID key\n"
                                           "    Notes ntext\n"
                                           "order create\n"
                                           "  Other\n"
                                           "order structure-create\n"
                                           "  line-item\n";
    auto cat = SchemaCatalogue::load(dir.path());
    ASSERT_TRUE(cat.ok()) << joined(cat.errors());
    // LinesA has no table block of its own: being named on the structure's tables line is enough.
    // With LinesB and Other that makes three.
    ASSERT_EQ(cat.tables().size(), 3u);
    EXPECT_EQ(cat.tables()[0].name, "LinesA");
    EXPECT_EQ(cat.tables()[1].declaredColumns, 3);
    EXPECT_EQ(cat.tables()[1].indexes[0].columnText, "[CO], [Qty]");
    EXPECT_EQ(joined(cat.table("linesb")->widened), "CO");
    EXPECT_EQ(cat.createTableText("LinesA"),
              "CREATE TABLE [dbo].[LinesA] ([RecID]                  int IDENTITY(1, 1) NOT NULL,"
              "[CO]                     nvarchar(5),[Qty]                    float DEFAULT 0 NOT NULL )");
    EXPECT_EQ(cat.createTableText("Other"),
              "CREATE TABLE [dbo].[Other] ([RECID]                  int IDENTITY(1, 1) NOT NULL,"
              "[Notes]                  ntext NULL )");
    const auto& ch = cat.structure("line-item")->changes;
    // One line may name several columns and each becomes its own change: "add Extra, More" gives
    // entries 0 and 1, "drop Old, Older" gives 2 and 3. Type, size and default are shared, and the
    // default loses its quotes but keeps its inner space.
    ASSERT_EQ(ch.size(), 4u);
    EXPECT_EQ(ch[1].column, "More");
    EXPECT_EQ(ch[1].size, "3");
    EXPECT_EQ(ch[1].defaultValue, "x y");
    EXPECT_EQ(ch[3].op, SchemaChangeOp::Drop);
    EXPECT_EQ(ch[3].column, "Older");
    EXPECT_EQ(joined(cat.createOrder()), "Other");
    EXPECT_EQ(joined(cat.structureCreateOrder()), "line-item");
    // A catalogue without a change order still loads without errors, even though the structure
    // here has changes.
    EXPECT_TRUE(cat.changeOrder().empty());
}

// Every table, key and index of the catalogue, created on an empty embedded
// database with the statements of the upgrade, one statement per batch.
TEST(SchemaCatalogue, EveryDefinitionIsAcceptedByTheEmbeddedEngine)
{
    const auto& cat = catalogue();
    ASSERT_TRUE(cat.ok());
    TempDir dir;
    db::Connection con;
    ASSERT_TRUE(con.open(testsupport::embeddedConnString(dir.str(), "Local"))) << con.lastError().message;

    // Creates a table and then its primary key. Both use EXPECT, so one refused statement is
    // reported with the engine's message and the remaining tables are still tried.
    auto createTable = [&](const std::string& table) {
        EXPECT_TRUE(con.execBatch(cat.createTableText(table))) << table << ": " << con.lastError().message;
        EXPECT_TRUE(con.execBatch("ALTER TABLE [dbo].[" + table + "]  ADD CONSTRAINT [" + table + "_idx00] PRIMARY KEY ([RecID])"))
            << table << ": " << con.lastError().message;
    };
    // Structure tables first, then the create order; together they cover each table once. The
    // indexes come after both, since an index needs its table.
    for (const auto& kind : cat.structureCreateOrder())
        for (const auto& table : cat.structure(kind)->tables)
            createTable(table);
    for (const auto& table : cat.createOrder())
        createTable(table);
    for (const auto& t : cat.tables())
        for (const auto& ix : t.indexes)
            EXPECT_TRUE(con.execBatch("CREATE NONCLUSTERED INDEX [" + ix.name + "] ON [dbo].[" + t.name + "]  (" + ix.columnText +
                                      ") WITH (  PAD_INDEX = OFF,  DROP_EXISTING = OFF,  STATISTICS_NORECOMPUTE = OFF,  "
                                      "SORT_IN_TEMPDB = OFF,  ONLINE = OFF,  ALLOW_ROW_LOCKS = ON,  ALLOW_PAGE_LOCKS = ON)  ON [PRIMARY] "))
                << ix.name << ": " << con.lastError().message;

    // Gives -1 when the query fails or has no rows, a value no COUNT can return, so a failed query
    // cannot pass for a real total.
    auto count = [&](const std::string& sql) -> long long {
        auto r = con.query(sql);
        if (!r || r->rows.empty())
            return -1;
        return r->rows[0][0].toInt();
    };
    EXPECT_EQ(count("SELECT COUNT(*) FROM INFORMATION_SCHEMA.[TABLES]"), 158);
    // In SysIndexes indid 1 is a table's clustered index, which a primary key becomes by default,
    // so there is one per table. The nonclustered indexes have higher numbers and are counted in
    // the next line.
    EXPECT_EQ(count("SELECT COUNT(*) FROM SysIndexes WHERE indid = 1"), 158); // the _idx00 keys
    EXPECT_EQ(count("SELECT COUNT(*) FROM SysIndexes WHERE indid > 1"), 207);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SysIndexes WHERE LTRIM(NAME) = 'SYSBranch_idx00'"), 1);

    // The engine holds each table with the columns of its definition, in order.
    for (const auto& t : cat.tables()) {
        auto r = con.query("SELECT COLUMN_NAME FROM INFORMATION_SCHEMA.[COLUMNS]  WHERE TABLE_NAME = '" + t.name +
                           "' ORDER BY ORDINAL_POSITION");
        ASSERT_TRUE(r) << t.name << ": " << con.lastError().message;
        // Must stop on a difference, because the loop below uses one position for both lists.
        ASSERT_EQ(r->rows.size(), t.columns.size()) << t.name;
        for (std::size_t i = 0; i < t.columns.size(); ++i)
            EXPECT_EQ(r->rows[i][0].toString(), t.columns[i].name) << t.name;
    }
}

namespace {

// The catalogue's files copied into a folder, each through edit; a file for
// which edit answers nullopt is left out.
void copyCatalogue(const std::filesystem::path& to,
                   const std::function<std::optional<std::string>(const std::string& name, const std::string& text)>& edit)
{
    // The folder is read in no fixed order, which does not matter here as each file is handled
    // alone.
    for (const auto& e : std::filesystem::directory_iterator(SchemaCatalogue::defaultFolder())) {
        // Both streams are binary so that the bytes edit sees and returns are those on disk; text
        // mode on Windows would translate the line ends.
        std::ifstream in(e.path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (auto out = edit(e.path().filename().string(), text))
            std::ofstream(to / e.path().filename(), std::ios::binary) << *out;
    }
}

// Rewrites each file as some editors save it and expects the same catalogue. A carriage return
// left on a line would become part of its last word, and a mark left in place would become part of
// the file's first word.
TEST(SchemaCatalogue, FilesSavedWithCrLfAndAByteOrderMarkReadTheSame)
{
    TempDir dir;
    copyCatalogue(dir.path(), [](const std::string&, const std::string& text) -> std::optional<std::string> {
        // The three bytes of the UTF-8 byte order mark.
        std::string out = "\xEF\xBB\xBF";
        for (char c : text)
            out += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return out;
    });
    auto cat = SchemaCatalogue::load(dir.path());
    ASSERT_TRUE(cat.ok()) << joined(cat.errors());
    ASSERT_EQ(cat.tables().size(), catalogue().tables().size());
    for (const auto& t : catalogue().tables()) {
        EXPECT_EQ(cat.createTableText(t.name), catalogue().createTableText(t.name)) << t.name;
        ASSERT_NE(cat.table(t.name), nullptr) << t.name;
        // Changes and indexes are compared only by number, whereas the create texts and the three
        // orders are compared in full.
        EXPECT_EQ(cat.table(t.name)->changes.size(), t.changes.size()) << t.name;
        EXPECT_EQ(cat.table(t.name)->indexes.size(), t.indexes.size()) << t.name;
    }
    EXPECT_EQ(cat.createOrder(), catalogue().createOrder());
    EXPECT_EQ(cat.changeOrder(), catalogue().changeOrder());
    EXPECT_EQ(cat.dropOrder(), catalogue().dropOrder());
}

// Leaves out one file at a time. The remaining files are sound in themselves, so the problem shows
// only when the orders are held against what was defined, and the message starts with "catalogue:"
// in place of a file and line.
TEST(SchemaCatalogue, AMissingFileIsReportedAsNamesNoFileDefines)
{
    struct Case {
        const char* missing;
        const char* expected; // one of the problems listed
    };
    const Case cases[] = {
        {"20-customer-stock.txt", "catalogue: order create names table "},
        {"40-documents.txt", "catalogue: order structure-create names structure "},
        {"90-upgrade-order.txt", "catalogue: the upgrade order has no create list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        TempDir dir;
        copyCatalogue(dir.path(), [&](const std::string& name, const std::string& text) -> std::optional<std::string> {
            // If a catalogue file is renamed, this name matches nothing, the copy is complete and
            // the check for errors below fails, so the cases must follow the file names.
            if (name == c.missing)
                return std::nullopt;
            return text;
        });
        auto cat = SchemaCatalogue::load(dir.path());
        ASSERT_FALSE(cat.ok());
        // One missing file can leave many names undefined, so the expected text is searched for in
        // all the errors and not just in the first.
        const std::string all = joined(cat.errors());
        EXPECT_NE(all.find(c.expected), std::string::npos) << all;
    }
}

} // namespace
