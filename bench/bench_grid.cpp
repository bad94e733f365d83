// The data grid under a header filter: 50,000 statement rows in a shown
// TDataGrid (1024 x 768), one column's filter set to one of its values and
// taken off again, each change measured until the view has laid itself out.
//   BENCH grid_filter_vs_fill ratio=<one filter change / filling the grid once> goal<=1
//   BENCH grid_filter_popup_vs_fill ratio=<opening the filter of a column of 50,000 distinct values / filling once> goal<=4
// The baseline, measured in every run: the grid's source model reset with the
// same 50,000 rows (what showing the data grid costs once, some 40-50 ms).
// Also printed, without goals: a grid of one 10 MB text sized to its contents
// and painted, and the Excel export of a million rows (time, peak memory).
// A filter change is to cost no more than that fill; opening the popup at
// most 0.2 s, four fills (absolute times on the "#" lines).

#include "bench/BenchCommon.h"
#include "session/DataGrid.h"
#include "session/SysFuncVeltrix.h"
#include "session/SysSession.h"
#include "session/SysModal.h"
#include "session/SysShell.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QMenu>
#include <QFileInfo>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int kRows = 50000;
constexpr int kRuns = 7;

// The statement's rows: date, type, document, details (all distinct), balance.
class Rows : public QAbstractTableModel {
public:
    void fill()
    {
        beginResetModel();
        rows_.clear();
        rows_.reserve(kRows);
        static const char* const types[] = {"POSASL", "DEBPMT", "DEBJNL", "DEBINV", "DEBCRN"};
        double balance = 0;
        for (int i = 0; i < kRows; ++i) {
            balance += (i % 4 ? 1 : -1) * (10 + (i % 997) * 0.37);
            rows_.push_back({QStringLiteral("2026/%1/%2").arg(1 + i % 12, 2, 10, QChar('0')).arg(1 + i % 28, 2, 10, QChar('0')),
                             QString::fromLatin1(types[(i * 7) % 5]), QString::number(100000 + i),
                             QStringLiteral("ACCOUNT SALE %1").arg(i), QString::number(balance, 'f', 2)});
        }
        endResetModel();
    }
    int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : static_cast<int>(rows_.size()); }
    int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : 5; }
    QVariant data(const QModelIndex& i, int role) const override
    {
        if (role != Qt::DisplayRole || !i.isValid())
            return {};
        return rows_[static_cast<std::size_t>(i.row())][static_cast<std::size_t>(i.column())];
    }
    QVariant headerData(int s, Qt::Orientation o, int role) const override
    {
        static const char* const names[] = {"TranDate", "TxTp", "DocNo", "Details", "Balance"};
        if (role == Qt::DisplayRole && o == Qt::Horizontal && s >= 0 && s < 5)
            return QString::fromLatin1(names[s]);
        return QAbstractTableModel::headerData(s, o, role);
    }

private:
    std::vector<std::vector<QString>> rows_;
};

// 1,000,000 rows made on demand, as a report's dataset shows them: the
// memory of the export is then the export's own.
class Generated : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : 1000000; }
    int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex& i, int role) const override
    {
        if (role != Qt::DisplayRole && role != Qt::UserRole)
            return {};
        switch (i.column()) {
        case 0:
            return QStringLiteral("2026/%1/%2").arg(1 + i.row() % 12).arg(1 + i.row() % 28);
        case 1:
            return QStringLiteral("ACCOUNT SALE %1").arg(i.row());
        case 2:
            return role == Qt::UserRole ? QVariant(i.row() * 1.25) : QVariant(QString::number(i.row() * 1.25, 'f', 2));
        default:
            return QString::number(100000 + i.row());
        }
    }
};

long peakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void settle()
{
    QApplication::processEvents();
    QApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Rows model;
    TDataGrid grid;
    grid.resize(1024, 768);
    grid.setSourceModel(&model);
    grid.show();
    settle();

    bench::Figure filter{"grid_filter_vs_fill", 1, {}, {}};
    bench::Figure popup{"grid_filter_popup_vs_fill", 4, {}, {}};
    int kept = 0, all = 0;
    for (int run = 0; run < kRuns; ++run) {
        auto t = bench::Clock::now();
        model.fill();
        settle();
        const double fill = bench::since(t);

        // Choosing one type, then (All) again: two changes, each measured.
        t = bench::Clock::now();
        grid.rows->setColumnFilter(1, QStringLiteral("POSASL"));
        settle();
        const double choose = bench::since(t);
        kept = grid.dataRowCount();
        t = bench::Clock::now();
        grid.rows->removeFilter(1);
        settle();
        const double back = bench::since(t);
        all = grid.dataRowCount();
        filter.add(choose, fill);
        filter.add(back, fill);

        // The filter of the column of distinct details, opened and closed.
        t = bench::Clock::now();
        QTimer::singleShot(0, [] {
            if (QWidget* w = QApplication::activePopupWidget())
                w->close();
        });
        grid.showFilterMenu(3, grid.mapToGlobal(QPoint(10, 10)));
        popup.add(bench::since(t), fill);
        settle();
    }
    if (kept != kRows / 5 || all != kRows)
        return std::fprintf(stderr, "filter kept %d of %d rows\n", kept, all), 1;
    filter.print();
    popup.print();

    // A data grid holding one 10 MB text: sizing its columns to their
    // contents and painting it (printed, no goal).
    {
        QStandardItemModel big(0, 2);
        big.appendRow({new QStandardItem(QString(10 * 1024 * 1024, QLatin1Char('x'))), new QStandardItem(QStringLiteral("1"))});
        for (int r = 0; r < 100; ++r)
            big.appendRow({new QStandardItem(QStringLiteral("short %1").arg(r)), new QStandardItem(QString::number(r))});
        TDataGrid g;
        g.resize(1024, 768);
        g.setSourceModel(&big);
        g.show();
        const long before = peakKb();
        const auto t = bench::Clock::now();
        g.resizeColumnsToContents();
        g.grab();
        std::printf("# grid_10mb_text: sized and painted in %.3f s, peak memory +%ld MB\n", bench::since(t),
                    (peakKb() - before) / 1024);
    }

    // The Excel export of a million rows: its time and what it adds to the
    // program's peak memory (printed, no goal: the export runs in slices off
    // the window's thread with the rows streamed to the file).
    QTemporaryDir dir;
    Session.Env.AppDir = dir.path() + QLatin1Char('/');
    sg_SetShellOpener([](const QString&) { return true; });
    // A message would wait for a click: it is printed and answered.
    sg_SetModalRunner([](TModalForm& f) {
        std::fprintf(stderr, "dialog %s %s\n", f.formCode().toStdString().c_str(),
                     f.fields().value(QStringLiteral("xMessage")).toString().toStdString().c_str());
        f.answer(QStringLiteral("OK"));
        return f.result();
    });
    Generated million;
    QTableView view;
    view.setModel(&million);
    const long before = peakKb();
    const auto t = bench::Clock::now();
    const QString written = sfvtx_ExportGridToExcel(&view, QStringLiteral("million"));
    const double seconds = bench::since(t);
    if (written.isEmpty())
        return std::fprintf(stderr, "export failed\n"), 1;
    std::printf("# grid_export_1m: %.2f s, peak memory +%ld MB, file %lld MB\n", seconds, (peakKb() - before) / 1024,
                QFileInfo(written).size() / (1024 * 1024));
    return 0;
}
