#include "PgTestServer.h"
#include "TestFolder.h"
#include "common/AppError.h"
#include "items/ItemHistory.h"
#include "items/ItemStore.h"
#include "items/ItemStoreConfig.h"
#include "items/PgItemStore.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>
#include <limits>
#include <map>

using namespace tv;
using tv::test::PgTestServer;
using tv::test::TestFolder;

namespace {

unsigned bit(Column c)
{
    return 1u << static_cast<unsigned>(c);
}

ItemRow item(const QString &desc, const QString &num = QStringLiteral("1"), std::optional<qint64> total = 0)
{
    ItemRow r;
    r.itemDesc = desc;
    r.itemNum = num;
    r.itemCnt = 1;
    r.itemCst = Money::fromRaw(total.value_or(0));
    r.totItemCst = total ? std::optional<Money>(Money::fromRaw(*total)) : std::nullopt;
    r.image = QStringLiteral("0");
    return r;
}

// The stored values of two rows, without their keys.
bool sameValues(const ItemRow &a, const ItemRow &b)
{
    for (int c = 0; c < kColumnCount; ++c) {
        const Column column = static_cast<Column>(c);
        if (!ItemRow::sameValue(a, b, column) || a.value(column).isValid() != b.value(column).isValid())
            return false;
    }
    return true;
}

template <typename Rows> QStringList descriptions(const Rows &rows)
{
    QStringList out;
    for (const ItemRow &r : rows)
        out << (r.itemDesc.isNull() ? QStringLiteral("<null>") : r.itemDesc);
    return out;
}

// One database engine under the store cases: a fresh empty table, a store on it, and raw SQL for
// states only another program would make.
class Engine
{
public:
    virtual ~Engine() = default;
    virtual QString reset() = 0; // empty on success
    virtual std::unique_ptr<ItemStore> makeStore() = 0;
    // The statement making the table refuse rows with this item number.
    virtual QString refuseItemNumberSql(const QString &itemNumber) const = 0;
    virtual QString exec(const QString &sql) = 0;      // empty on success
    virtual QStringList query(const QString &sql) = 0; // the first column of each row
    // The statement making the history refuse entries of this kind.
    virtual QString refuseHistorySql(const QString &kind) const = 0;
    virtual QString user() = 0; // whom the history names for this program's changes
};

class ServerEngine : public Engine
{
public:
    explicit ServerEngine(PgTestServer &server) : m_server(server) {}
    QString reset() override { return m_server.resetTable(); }
    std::unique_ptr<ItemStore> makeStore() override
    {
        return std::make_unique<PgItemStore>(m_server.address());
    }
    QString refuseItemNumberSql(const QString &itemNumber) const override
    {
        return QStringLiteral(
                   "alter table items add constraint refused check (ItemNum is distinct from '%1')")
            .arg(itemNumber);
    }
    QString exec(const QString &sql) override
    {
        const QString out = m_server.psql(sql);
        return out.startsWith(QLatin1String("ERROR:")) ? out : QString();
    }
    QStringList query(const QString &sql) override
    {
        return m_server.psql(sql).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QString refuseHistorySql(const QString &kind) const override
    {
        return QStringLiteral("alter table itemhistory add constraint refused check (Change <> '%1')")
            .arg(kind);
    }
    QString user() override { return query(QStringLiteral("select session_user")).value(0); }

private:
    PgTestServer &m_server;
};

// The database file of a fresh program folder.
class FileEngine : public Engine
{
public:
    QString reset() override
    {
        m_folder.reset(); // the old folder lets go of the program folder before the new one takes it
        m_folder = std::make_unique<TestFolder>();
        return QString();
    }
    std::unique_ptr<ItemStore> makeStore() override { return makeFileStore(m_folder->databasePath()); }
    QString refuseItemNumberSql(const QString &itemNumber) const override
    {
        // The file's engine cannot add a check to a table; a trigger refuses the same rows.
        return QStringLiteral("create trigger refused before insert on Items when new.ItemNum = '%1' "
                              "begin select raise(abort, 'refused'); end")
            .arg(itemNumber);
    }
    QString exec(const QString &sql) override { return tv::test::execSql(m_folder->databasePath(), {sql}); }
    QStringList query(const QString &sql) override
    {
        return tv::test::querySql(m_folder->databasePath(), sql);
    }
    QString refuseHistorySql(const QString &kind) const override
    {
        return QStringLiteral("create trigger refused before insert on ItemHistory when new.Change = '%1' "
                              "begin select raise(abort, 'refused'); end")
            .arg(kind);
    }
    QString user() override { return loginName(); }

private:
    std::unique_ptr<TestFolder> m_folder;
};

} // namespace

class TestItemStore : public QObject
{
    Q_OBJECT

    PgTestServer m_server;
    std::map<QString, std::unique_ptr<Engine>> m_engines;

    // The store cases: each runs on a fresh, empty table of every engine.
    using StoreCase = void (TestItemStore::*)(ItemStore &, Engine &);
    std::vector<std::pair<const char *, StoreCase>> storeCases() const
    {
        return {{"read all returns every value as written", &TestItemStore::readAllCase},
                {"update writes only the changed columns", &TestItemStore::updateCase},
                {"delete by key, twice", &TestItemStore::removeCase},
                {"insert all: all rows or none", &TestItemStore::insertAllCase},
                {"distinct values in order of first appearance", &TestItemStore::distinctCase},
                {"ordered as the report sorts, NULL first", &TestItemStore::orderedCase},
                {"total value, and too large a total", &TestItemStore::totalCase},
                {"a row read while an ordered read runs", &TestItemStore::nestedReadCase},
                {"every change recorded, and undone", &TestItemStore::historyCase},
                {"no change without its entry", &TestItemStore::historyRefusedCase},
                {"counts change relative to what is stored", &TestItemStore::countCase},
                {"a stocktake counted at two workstations, then set", &TestItemStore::stocktakeCase},
                {"reorder levels: columns added when first needed, recorded, undone",
                 &TestItemStore::reorderCase}};
    }

    std::unique_ptr<ItemStore> openStore(const QString &engine)
    {
        auto store = m_engines.at(engine)->makeStore();
        store->open();
        return store;
    }

    void readAllCase(ItemStore &store, Engine &engine)
    {
        ItemRow plain = item(QStringLiteral("Widget"), QStringLiteral("W-1"), 125000);
        plain.vendor = QStringLiteral("Acme");
        plain.invDate = QStringLiteral("2024-02-29");
        plain.invNum = QStringLiteral("INV 7");
        ItemRow nulls; // every column NULL
        ItemRow edges = item(QString::fromUtf8("Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xa6 'quoted' \\"),
                             QStringLiteral(""), std::numeric_limits<qint64>::min());
        edges.itemCnt = std::numeric_limits<qint64>::max();
        edges.itemCst = Money::fromRaw(-1);
        edges.vendor = QStringLiteral(""); // empty, not NULL
        std::vector<ItemRow> written{plain, nulls, edges};
        for (ItemRow &r : written)
            store.insert(r);
        QVERIFY(written[0].rowid && written[1].rowid && written[2].rowid);

        auto other = engine.makeStore();
        other->open();
        const std::vector<ItemRow> read = other->readAll();
        QCOMPARE(read.size(), written.size());
        for (size_t i = 0; i < read.size(); ++i) {
            QVERIFY2(sameValues(read[i], written[i]), qPrintable(QStringLiteral("row %1").arg(i)));
            QCOMPARE(read[i].rowid, written[i].rowid);
            QCOMPARE(read[i].version, written[i].version);
        }
        QVERIFY(read[2].vendor.isEmpty() && !read[2].vendor.isNull());
        QVERIFY(read[1].vendor.isNull());
        const std::optional<ItemRow> one = other->read(*written[2].rowid);
        QVERIFY(one && sameValues(*one, edges));

        // Rows written together carry the version a read of each finds, or their next save is refused.
        std::vector<ItemRow> together{plain, nulls, edges};
        store.insertAll(together);
        for (const ItemRow &r : together) {
            const std::optional<ItemRow> stored = other->read(*r.rowid);
            QVERIFY(stored && r.version);
            QCOMPARE(stored->version, r.version);
        }
    }

    void updateCase(ItemStore &store, Engine &)
    {
        ItemRow stored = item(QStringLiteral("Old name"), QStringLiteral("N-1"), 50000);
        stored.vendor = QStringLiteral("Kept vendor");
        store.insert(stored);
        ItemRow edited = stored;
        edited.itemDesc = QStringLiteral("New name");
        edited.totItemCst = std::nullopt;
        edited.vendor = QStringLiteral("Not asked to save");
        store.update(edited, bit(Column::ItemDesc) | bit(Column::TotItemCst));
        const std::optional<ItemRow> now = store.read(*stored.rowid);
        QVERIFY(now);
        QCOMPARE(now->itemDesc, QStringLiteral("New name"));
        QVERIFY(!now->totItemCst);
        QCOMPARE(now->vendor, QStringLiteral("Kept vendor"));
        QCOMPARE(now->itemNum, QStringLiteral("N-1"));
        QCOMPARE(now->version, edited.version);
        // The row's own saves follow each other without a conflict.
        edited.itemDesc = QStringLiteral("Newer name");
        store.update(edited, bit(Column::ItemDesc));
        QCOMPARE(store.read(*stored.rowid)->itemDesc, QStringLiteral("Newer name"));
    }

    void removeCase(ItemStore &store, Engine &)
    {
        ItemRow a = item(QStringLiteral("A")), b = item(QStringLiteral("B"));
        store.insert(a);
        store.insert(b);
        store.remove(a);
        store.remove(a); // already gone
        QCOMPARE(descriptions(store.readAll()), QStringList{QStringLiteral("B")});
        QVERIFY(!store.read(*a.rowid));
    }

    void insertAllCase(ItemStore &store, Engine &engine)
    {
        QCOMPARE(engine.exec(engine.refuseItemNumberSql(QStringLiteral("REFUSED"))), QString());
        std::vector<ItemRow> batch;
        for (int i = 0; i < 1200; ++i) // more than one statement's worth
            batch.push_back(item(QStringLiteral("Row %1").arg(i),
                                 i == 1100 ? QStringLiteral("REFUSED") : QString::number(i)));
        QVERIFY_THROWS_EXCEPTION(AppError, store.insertAll(batch));
        QVERIFY(store.readAll().empty());
        QVERIFY(!batch.front().rowid);

        batch[1100].itemNum = QStringLiteral("1100");
        store.insertAll(batch);
        const std::vector<ItemRow> read = store.readAll();
        QCOMPARE(read.size(), batch.size());
        for (size_t i = 0; i < read.size(); ++i) {
            QCOMPARE(read[i].rowid, batch[i].rowid);
            QCOMPARE(read[i].version, batch[i].version);
            QCOMPARE(read[i].itemDesc, batch[i].itemDesc);
        }
    }

    void distinctCase(ItemStore &store, Engine &)
    {
        std::vector<ItemRow> rows;
        for (const QString &vendor :
             {QStringLiteral("Beta"), QStringLiteral(""), QString(), QStringLiteral("Alpha"),
              QStringLiteral("Beta"), QStringLiteral("alpha"), QStringLiteral("Alpha")}) {
            rows.push_back(item(QStringLiteral("x")));
            rows.back().vendor = vendor;
        }
        store.insertAll(rows);
        QCOMPARE(store.distinctValues(Column::Vendor),
                 (QStringList{QStringLiteral("Beta"), QStringLiteral("Alpha"), QStringLiteral("alpha")}));
    }

    void orderedCase(ItemStore &store, Engine &)
    {
        // Names sort without regard to ASCII case, other letters by their bytes; dates by bytes;
        // equal values in the order they were written, so both engines print the same report.
        const QStringList names{QStringLiteral("b"),  QString(),
                                QStringLiteral("C"),  QStringLiteral("a"),
                                QStringLiteral("_x"), QString::fromUtf8("\xc3\xa9"),
                                QStringLiteral("B1"), QStringLiteral("A")};
        const QStringList dates{QStringLiteral("2024-01-02"), QString(),
                                QStringLiteral("2023-12-31"), QStringLiteral(""),
                                QStringLiteral("2024-01-10"), QStringLiteral("2024-01-02"),
                                QStringLiteral("2023-1-5"),   QStringLiteral("2024-01-02")};
        const std::vector<std::optional<qint64>> counts{10, std::nullopt, -1, 2, 0, 100, 3, 2};
        std::vector<ItemRow> rows;
        for (int i = 0; i < names.size(); ++i) {
            rows.push_back(item(names[i], QString::number(i)));
            rows.back().invDate = dates[i];
            rows.back().itemCnt = counts[static_cast<size_t>(i)];
        }
        store.insertAll(rows);
        const auto order = [&store](Column c) {
            QStringList nums;
            store.readOrdered(c, [&nums](const ItemRow &r) { nums << r.itemNum; });
            return nums.join(QLatin1Char(' '));
        };
        QCOMPARE(order(Column::ItemDesc), QStringLiteral("1 4 3 7 0 6 2 5"));
        QCOMPARE(order(Column::InvDate), QStringLiteral("1 3 6 2 0 5 7 4"));
        QCOMPARE(order(Column::ItemCnt), QStringLiteral("1 2 4 3 7 6 0 5"));
    }

    void totalCase(ItemStore &store, Engine &)
    {
        QCOMPARE(store.totalValue(), std::optional<Money>());
        std::vector<ItemRow> rows{item(QStringLiteral("a"), QStringLiteral("1"), 15000),
                                  item(QStringLiteral("b"), QStringLiteral("2"), std::nullopt),
                                  item(QStringLiteral("c"), QStringLiteral("3"), 22500)};
        store.insertAll(rows);
        QCOMPARE(store.totalValue(), std::optional<Money>(Money::fromRaw(37500)));

        std::vector<ItemRow> huge{
            item(QStringLiteral("d"), QStringLiteral("4"), std::numeric_limits<qint64>::max()),
            item(QStringLiteral("e"), QStringLiteral("5"), std::numeric_limits<qint64>::max())};
        store.insertAll(huge);
        try {
            store.totalValue();
            QFAIL("a total beyond the range was shown");
        } catch (const AppError &e) {
            QCOMPARE(e.number(), int(Err::Overflow));
            QCOMPARE(e.description(),
                     QStringLiteral("The total value of the inventory is too large to show."));
        }
    }

    void historyCase(ItemStore &store, Engine &engine)
    {
        ItemRow counted = item(QStringLiteral("Counted"), QStringLiteral("C-1"), 50000);
        counted.itemCnt = 5;
        counted.vendor = QStringLiteral("Acme");
        ItemRow gone = item(QStringLiteral("Gone"), QStringLiteral("G-1"), 12500);
        gone.image = QStringLiteral("/pictures/gone.jpg");
        gone.invDate = QStringLiteral("2024-02-29");
        store.insert(counted);
        store.insert(gone);
        std::vector<ItemRow> imported{item(QStringLiteral("Imported"), QStringLiteral("I-1"))};
        {
            const ChangeScope scope(store, ChangeKind::imported);
            store.insertAll(imported);
        }
        ItemRow edited = counted;
        edited.itemCnt = 7;
        store.update(edited, bit(Column::ItemCnt));
        store.remove(gone);

        const auto lines = [&store](std::optional<qint64> key) {
            HistoryQuery q;
            q.itemKey = key;
            QStringList out;
            for (const HistoryEntry &e : store.history(q))
                out << e.item().itemNum + QLatin1Char(' ') + describeChange(e);
            return out;
        };
        QCOMPARE(lines(std::nullopt),
                 (QStringList{QStringLiteral("G-1 deleted"), QString::fromUtf8("C-1 Unit Count 5 \u2192 7"),
                              QStringLiteral("I-1 imported"), QStringLiteral("G-1 added"),
                              QStringLiteral("C-1 added")}));
        const HistoryEntry deleted = store.history({}).front();
        QCOMPARE(deleted.by, engine.user());
        QCOMPARE(deleted.workstation, workstationName());
        QVERIFY(qAbs(deleted.at.secsTo(QDateTime::currentDateTimeUtc())) < 600);
        QVERIFY(deleted.before && sameValues(*deleted.before, gone));

        // Undo the delete: the item is back whole, as a new row; then the count: 5 again.
        const qint64 back = store.undo(deleted);
        QVERIFY(back != *gone.rowid);
        QVERIFY(sameValues(*store.read(back), gone));
        HistoryQuery countQuery;
        countQuery.itemKey = *counted.rowid;
        const HistoryEntry countChange = store.history(countQuery).front();
        QVERIFY(!laterChange(store, countChange));
        QVERIFY(laterChange(store, deleted)); // brought back already
        store.undo(countChange);
        QCOMPARE(store.read(*counted.rowid)->itemCnt, std::optional<qint64>(5));
        QCOMPARE(lines(*counted.rowid).value(0), QString::fromUtf8("C-1 Unit Count 7 \u2192 5 (undo)"));
        QCOMPARE(laterChange(store, countChange)->kind, ChangeKind::undo);
        // The item brought back carries its life before the delete.
        QStringList backLines;
        for (const HistoryEntry &e : itemHistory(store, back))
            backLines << describeChange(e);
        QCOMPARE(backLines, (QStringList{QStringLiteral("brought back (undo of a delete)"),
                                         QStringLiteral("deleted"), QStringLiteral("added")}));
        // Undo the import: the row goes; a second undo finds nothing left.
        HistoryQuery importQuery;
        importQuery.itemKey = *imported.front().rowid;
        const HistoryEntry import = store.history(importQuery).front();
        store.undo(import);
        QVERIFY(!store.read(*imported.front().rowid));
        QVERIFY_THROWS_EXCEPTION(AppError, store.undo(import));
        HistoryQuery filtered;
        filtered.filter = QStringLiteral("gon");
        QCOMPARE(store.history(filtered).size(), size_t(3)); // added, deleted, brought back
    }

    void reorderCase(ItemStore &store, Engine &engine)
    {
        const bool file = store.isFile();
        const auto addedColumns = [&](const QString &table) {
            return engine
                .query(file ? QStringLiteral("select count(*) from pragma_table_info('%1') where name like "
                                             "'%Reorder%'")
                                  .arg(table)
                            : QStringLiteral("select count(*) from information_schema.columns where "
                                             "table_name = '%1' and column_name like '%reorder%'")
                                  .arg(table.toLower()))
                .value(0);
        };
        ItemRow plain = item(QStringLiteral("Plain"), QStringLiteral("P-1"), 20000);
        store.insert(plain);
        ItemRow edited = plain;
        edited.itemCnt = 4;
        store.update(edited, bit(Column::ItemCnt) | bit(Column::ReorderLevel)); // no level: nothing new
        // A file that never gets a level keeps its shape; the server's script made the columns.
        QCOMPARE(addedColumns(QStringLiteral("Items")), file ? QStringLiteral("0") : QStringLiteral("2"));
        QCOMPARE(addedColumns(QStringLiteral("ItemHistory")),
                 file ? QStringLiteral("0") : QStringLiteral("4"));
        QCOMPARE(store.readAll().front().reorderLevel, std::nullopt);

        edited.reorderLevel = 10;
        store.update(edited, bit(Column::ReorderLevel));
        QCOMPARE(addedColumns(QStringLiteral("Items")), QStringLiteral("2"));
        QCOMPARE(addedColumns(QStringLiteral("ItemHistory")), QStringLiteral("4"));
        QCOMPARE(store.readAll().front().reorderLevel, std::optional<qint64>(10));
        QCOMPARE(store.read(*plain.rowid)->itemCnt, std::optional<qint64>(4));
        const HistoryEntry levelSet = store.history({}).front();
        QCOMPARE(describeChange(levelSet), QString::fromUtf8("Reorder At (empty) \u2192 10"));
        HistoryQuery older;
        older.olderThan = levelSet.id;
        QCOMPARE(describeChange(store.history(older).front()), QString::fromUtf8("Unit Count 1 \u2192 4"));

        // A deleted item comes back with its level and quantity; undoing the level takes it away.
        ItemRow ordered = item(QStringLiteral("Ordered"), QStringLiteral("O-1"), 10000);
        ordered.reorderLevel = 3;
        ordered.reorderQty = 12;
        std::vector<ItemRow> imported{ordered};
        store.insertAll(imported);
        QVERIFY(sameValues(*store.read(*imported.front().rowid), ordered));
        store.remove(imported.front());
        const qint64 back = store.undo(store.history({}).front());
        QVERIFY(sameValues(*store.read(back), ordered));
        store.undo(levelSet);
        QCOMPARE(store.read(*plain.rowid)->reorderLevel, std::nullopt);
        QCOMPARE(store.read(*plain.rowid)->itemCnt, std::optional<qint64>(4));
        if (!file) // the upgrade of a server made before the levels runs again without harm
            QCOMPARE(m_server
                         .psql(QFileInfo(QStringLiteral(TALLYVANE_ITEMS_SQL))
                                   .dir()
                                   .filePath(QStringLiteral("reorder.sql")),
                               true)
                         .contains(QLatin1String("ERROR")),
                     false);
    }

    void historyRefusedCase(ItemStore &store, Engine &engine)
    {
        ItemRow row = item(QStringLiteral("Kept"), QStringLiteral("K-1"));
        store.insert(row); // makes the file's history
        QCOMPARE(engine.exec(engine.refuseHistorySql(ChangeKind::changed)), QString());
        ItemRow edited = row;
        edited.itemDesc = QStringLiteral("Not without its entry");
        QVERIFY_THROWS_EXCEPTION(AppError, store.update(edited, bit(Column::ItemDesc)));
        QCOMPARE(store.read(*row.rowid)->itemDesc, QStringLiteral("Kept"));
        QCOMPARE(store.history({}).size(), size_t(1));
    }

    void countCase(ItemStore &store, Engine &engine)
    {
        ItemRow w = item(QStringLiteral("Widget"), QStringLiteral("W-1"), 25000);
        w.itemCnt = 2;
        w.itemCst = Money::fromRaw(12500);
        store.insert(w);
        const qint64 key = *w.rowid;
        auto other = engine.makeStore();
        other->open();
        {
            // Two workstations scanning the same item both count.
            const ChangeScope mine(store, ChangeKind::countAdded);
            const ChangeScope theirs(*other, ChangeKind::countAdded);
            for (int i = 0; i < 3; ++i)
                store.addToCount(key, 1);
            QCOMPARE(other->addToCount(key, 2).itemCnt, std::optional<qint64>(7));
        }
        const ItemRow now = *store.read(key);
        QCOMPARE(now.totItemCst, std::optional<Money>(Money::fromRaw(87500)));
        QCOMPARE(now.version, store.read(key)->version);
        {
            const ChangeScope taking(store, ChangeKind::countTaken);
            QCOMPARE(store.addToCount(key, -7).itemCnt, std::optional<qint64>(0));
            QVERIFY_THROWS_EXCEPTION(CountRefused, store.addToCount(key, -1));
        }
        QCOMPARE(store.read(key)->itemCnt, std::optional<qint64>(0));
        HistoryQuery q;
        q.itemKey = key;
        QStringList kinds;
        for (const HistoryEntry &e : store.history(q))
            kinds << e.kind;
        QCOMPARE(kinds, (QStringList{"count taken", "count added", "count added", "count added",
                                     "count added", "added"}));
        QCOMPARE(describeChange(store.history(q).front()),
                 QString::fromUtf8(
                     "Unit Count 7 \u2192 0; Total Unit Value $8.75 \u2192 $0.00 (taken by a scan)"));
        store.remove(*store.read(key));
        QVERIFY_THROWS_EXCEPTION(ItemConflict, store.addToCount(key, 1));
    }

    void stocktakeCase(ItemStore &store, Engine &engine)
    {
        std::vector<ItemRow> rows{item(QStringLiteral("A"), QStringLiteral("A-1"), 100000),
                                  item(QStringLiteral("B"), QStringLiteral("B-1"), 100000),
                                  item(QStringLiteral("C"), QStringLiteral("C-1"), 120000)};
        const qint64 counts[] = {10, 5, 3};
        for (size_t i = 0; i < rows.size(); ++i) {
            rows[i].itemCnt = counts[i];
            rows[i].itemCst = Money::fromRaw(rows[i].totItemCst->raw() / counts[i]);
            store.insert(rows[i]);
        }
        const auto keyOf = [&rows](size_t i) { return *rows[i].rowid; };
        const auto countOf = [&store, &keyOf](size_t i) {
            return store.read(keyOf(i))->itemCnt.value_or(-1);
        };
        QVERIFY(!store.stocktake());
        const qint64 id = store.startStocktake().id;
        auto other = engine.makeStore();
        other->open();
        QCOMPARE(other->startStocktake().id, id); // joins the count in progress
        store.countStocktake(id, keyOf(0), 4, true);
        QCOMPARE(other->countStocktake(id, keyOf(0), 4, true).counted, std::optional<qint64>(8));
        store.countStocktake(id, keyOf(1), 5, false);
        // Sold after it was counted: the sale stands when the counts are set.
        ItemRow sold = *store.read(keyOf(1));
        sold.itemCnt = 4;
        store.update(sold, bit(Column::ItemCnt));
        const std::vector<StocktakeLine> lines = other->stocktakeLines(id);
        QCOMPARE(lines.size(), size_t(3));
        QCOMPARE(lines[2].counted, std::nullopt);
        QCOMPARE(lines[2].atStart, std::optional<qint64>(3));
        {
            const ChangeScope scope(store, ChangeKind::stocktake);
            store.endStocktake(id, StocktakeEnd::SetCounted);
        }
        QCOMPARE(countOf(0), 8);
        QCOMPARE(countOf(1), 4);
        QCOMPARE(countOf(2), 3);
        QCOMPARE(store.read(keyOf(0))->totItemCst, std::optional<Money>(Money::fromWhole(8)));
        HistoryQuery q;
        q.filter = ChangeKind::stocktake;
        QCOMPARE(store.history(q).size(), size_t(1)); // only A moved
        QVERIFY(!other->stocktake());
        QVERIFY_THROWS_EXCEPTION(AppError, other->countStocktake(id, keyOf(0), 1, true));

        // Cancelled: nothing changes; then one where the items not counted are zero.
        const qint64 second = store.startStocktake().id;
        store.countStocktake(second, keyOf(0), 1, false);
        store.endStocktake(second, StocktakeEnd::Discard);
        QCOMPARE(countOf(0), 8);
        const qint64 third = store.startStocktake().id;
        store.countStocktake(third, keyOf(0), 8, false);
        store.endStocktake(third, StocktakeEnd::SetCountedAndZeroRest);
        QCOMPARE(countOf(0), 8);
        QCOMPARE(countOf(1), 0);
        QCOMPARE(countOf(2), 0);
    }

    // What a report's progress does: other reads of the store between the rows of an ordered read.
    void nestedReadCase(ItemStore &store, Engine &)
    {
        std::vector<ItemRow> rows;
        for (int i = 0; i < 300; ++i)
            rows.push_back(
                item(QStringLiteral("Row %1").arg(i, 3, 10, QLatin1Char('0')), QString::number(i)));
        store.insertAll(rows);
        int seen = 0;
        store.readOrdered(Column::ItemDesc, [&](const ItemRow &r) {
            const std::optional<ItemRow> again = store.read(*r.rowid);
            QVERIFY(again && again->itemDesc == r.itemDesc);
            QCOMPARE(r.itemDesc, rows[static_cast<size_t>(seen)].itemDesc);
            ++seen;
        });
        QCOMPARE(seen, 300);
    }

    // A second store on the server, as another workstation has.
    std::unique_ptr<PgItemStore> workstation()
    {
        auto store = std::make_unique<PgItemStore>(m_server.address());
        store->open();
        return store;
    }

private slots:
    void initTestCase()
    {
        const QString error = m_server.setUp();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_engines[QStringLiteral("server")] = std::make_unique<ServerEngine>(m_server);
        m_engines[QStringLiteral("file")] = std::make_unique<FileEngine>();
    }

    void init() { QCOMPARE(m_server.resetTable(), QString()); }

    void storeCase_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("index");
        for (const auto &[engine, _] : m_engines) {
            const auto cases = storeCases();
            for (size_t i = 0; i < cases.size(); ++i)
                QTest::addRow("%s: %s", qPrintable(engine), cases[i].first) << engine << static_cast<int>(i);
        }
    }

    void storeCase()
    {
        QFETCH(QString, engine);
        QFETCH(int, index);
        Engine &e = *m_engines.at(engine);
        QCOMPARE(e.reset(), QString());
        auto store = openStore(engine);
        (this->*storeCases()[static_cast<size_t>(index)].second)(*store, e);
    }

    // Every change to the table, whoever makes it, reaches every other open store.
    void changeReachesOtherWorkstation_data()
    {
        QTest::addColumn<QString>("change");
        for (const char *change : {"insert", "update", "delete", "another program"})
            QTest::newRow(change) << QString::fromLatin1(change);
    }

    void changeReachesOtherWorkstation()
    {
        QFETCH(QString, change);
        auto mine = workstation();
        auto other = workstation();
        QSignalSpy seen(other.get(), &ItemStore::changedElsewhere);
        ItemRow row = item(QStringLiteral("Shared"));
        mine->insert(row);
        const qint64 key = *row.rowid;
        const auto heard = [&seen, key] {
            for (const QList<QVariant> &args : seen)
                if (args.at(0).toLongLong() == key) return true;
            return false;
        };
        if (change != QLatin1String("insert")) {
            QTRY_VERIFY_WITH_TIMEOUT(heard(), 5000);
            seen.clear();
            if (change == QLatin1String("update")) {
                row.itemCnt = 7;
                mine->update(row, bit(Column::ItemCnt));
            } else if (change == QLatin1String("delete")) {
                mine->remove(row);
            } else {
                QCOMPARE(m_server.psql(QStringLiteral("update items set ItemCnt = 9 where id = %1").arg(key)),
                         QString());
            }
        }
        QVERIFY(heard() || seen.wait(1000));
        QVERIFY(heard());
    }

    // A save of a row another workstation changed or deleted since it was read is refused, and
    // nothing is overwritten.
    void conflictingSaveIsRefused_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("changed on another workstation") << false;
        QTest::newRow("deleted on another workstation") << true;
    }

    void conflictingSaveIsRefused()
    {
        QFETCH(bool, deleted);
        auto mine = workstation();
        auto other = workstation();
        ItemRow row = item(QStringLiteral("Original"), QStringLiteral("N"), 100);
        mine->insert(row);
        ItemRow theirs = *other->read(*row.rowid);
        if (deleted) {
            other->remove(theirs);
        } else {
            theirs.itemDesc = QStringLiteral("Theirs");
            other->update(theirs, bit(Column::ItemDesc));
        }
        ItemRow edited = row;
        edited.itemDesc = QStringLiteral("Mine");
        edited.vendor = QStringLiteral("Mine too");
        try {
            mine->update(edited, bit(Column::ItemDesc) | bit(Column::Vendor));
            QFAIL("a stale save was written");
        } catch (const ItemConflict &e) {
            QVERIFY(!e.description().isEmpty());
            QCOMPARE(e.current().has_value(), !deleted);
            if (!deleted) {
                QCOMPARE(e.current()->itemDesc, QStringLiteral("Theirs"));
                QCOMPARE(e.current()->version, theirs.version);
            }
        }
        const std::vector<ItemRow> stored = mine->readAll();
        QCOMPARE(descriptions(stored), deleted ? QStringList() : QStringList{QStringLiteral("Theirs")});
        if (!deleted) QVERIFY(stored[0].vendor.isNull());
    }

    // The server going away fails each command with a clear text; once it is back the next command
    // connects again, every acknowledged save is there and changes are heard again. The loss is
    // found by the next statement, or first by the driver while the program waits for events.
    void serverStoppedAndStarted_data()
    {
        QTest::addColumn<bool>("eventsWhileStopped");
        QTest::newRow("found by the next statement") << false;
        QTest::newRow("seen while waiting for events") << true;
    }

    void serverStoppedAndStarted()
    {
        QFETCH(bool, eventsWhileStopped);
        auto mine = workstation();
        QSignalSpy connection(mine.get(), &ItemStore::connectionChanged);
        ItemRow row = item(QStringLiteral("Saved before"));
        mine->insert(row);
        row.itemCnt = 5;
        mine->update(row, bit(Column::ItemCnt));

        QCOMPARE(m_server.stop(), QString());
        if (eventsWhileStopped) QTest::qWait(100);
        const QString expected =
            QStringLiteral("The inventory server at 127.0.0.1:%1 cannot be reached: ").arg(m_server.port());
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                row.itemCnt = 6;
                mine->update(row, bit(Column::ItemCnt));
                QFAIL("a save on a stopped server was acknowledged");
            } catch (const AppError &e) {
                QVERIFY2(e.description().startsWith(expected), qPrintable(e.description()));
                QVERIFY2(e.description().size() > expected.size() + 10, "no reason given");
            }
        }
        QCOMPARE(connection.count(), 1);
        QCOMPARE(connection.at(0).at(0).toBool(), false);
        QVERIFY(mine->isOpen());

        QCOMPARE(m_server.start(), QString());
        const std::vector<ItemRow> stored = mine->readAll();
        QCOMPARE(connection.count(), 2);
        QCOMPARE(connection.at(1).at(0).toBool(), true);
        QCOMPARE(stored.size(), size_t(1));
        QCOMPARE(stored[0].itemCnt, std::optional<qint64>(5));
        QCOMPARE(stored[0].version, row.version);
        mine->update(row, bit(Column::ItemCnt));
        QCOMPARE(mine->read(*row.rowid)->itemCnt, std::optional<qint64>(6));

        QSignalSpy seen(mine.get(), &ItemStore::changedElsewhere);
        QCOMPARE(m_server.psql(QStringLiteral("delete from items")), QString());
        QVERIFY(seen.wait(1000));
    }

    // Two workstations' record sets on one server: what one saves or deletes shows on the other,
    // what the other typed is never written over the first's save, and a server restart loses no
    // acknowledged save.
    void twoRecordSetsOnOneServer_data()
    {
        QTest::addColumn<QString>("change");
        for (const char *change : {"saved, nothing typed", "saved over typed values", "current row deleted",
                                   "server stopped and started", "burst of 1500 rows", "burst of 5000 rows"})
            QTest::newRow(change) << QString::fromLatin1(change);
    }

    void twoRecordSetsOnOneServer()
    {
        QFETCH(QString, change);
        {
            std::vector<ItemRow> rows{item(QStringLiteral("First"), QStringLiteral("1")),
                                      item(QStringLiteral("Second"), QStringLiteral("2"))};
            workstation()->insertAll(rows);
        }
        ItemRecordSet mine(std::make_unique<PgItemStore>(m_server.address()));
        ItemRecordSet other(std::make_unique<PgItemStore>(m_server.address()));
        mine.open();
        other.open();
        QCOMPARE(other.recordCount(), 2);
        // Connected after the record set, so the change is taken in when this hears it; that may
        // be while the save that made it still waits for its own answer.
        QSignalSpy heard(&other.store(), &ItemStore::changedElsewhere);
        const auto desc = [](const ItemRecordSet &set) { return set.value(Column::ItemDesc).toString(); };

        if (change == QLatin1String("saved, nothing typed")) {
            mine.setValue(Column::ItemDesc, QStringLiteral("Renamed"));
            mine.save();
            QTRY_COMPARE_WITH_TIMEOUT(other.row(0).itemDesc, QStringLiteral("Renamed"), 1000);
            QCOMPARE(desc(other), QStringLiteral("Renamed"));
            QSignalSpy inserted(&other, &ItemRecordSet::rowInserted);
            mine.addNew();
            mine.setValue(Column::ItemDesc, QStringLiteral("Third"));
            mine.save();
            QTRY_VERIFY_WITH_TIMEOUT(!inserted.isEmpty(), 1000);
            QCOMPARE(other.recordCount(), 3);
            QCOMPARE(other.row(2).itemDesc, QStringLiteral("Third"));
        } else if (change == QLatin1String("saved over typed values")) {
            other.setValue(Column::Vendor, QStringLiteral("Typed"));
            mine.setValue(Column::ItemDesc, QStringLiteral("Theirs"));
            mine.save();
            QTRY_VERIFY_WITH_TIMEOUT(!heard.isEmpty(), 1000);
            QCOMPARE(desc(other), QStringLiteral("First"));
            QCOMPARE(other.value(Column::Vendor).toString(), QStringLiteral("Typed"));
            QVERIFY_THROWS_EXCEPTION(ItemConflict, other.save());
            QVERIFY(!other.isDirty());
            QCOMPARE(desc(other), QStringLiteral("Theirs"));
            QVERIFY(!other.value(Column::Vendor).isValid());
            QVERIFY(workstation()->read(*mine.row(0).rowid)->vendor.isNull());
        } else if (change.startsWith(QLatin1String("burst"))) {
            // Another workstation adds many rows in one statement, changes and deletes one: read
            // back in batches, or past the threshold all again; the typed current row stays.
            const int count = change.section(QLatin1Char(' '), 2, 2).toInt();
            other.setValue(Column::Vendor, QStringLiteral("Typed"));
            QCOMPARE(
                m_server.psql(QStringLiteral("insert into items (ItemDesc, ItemNum) select 'Burst ' || g, "
                                             "g::text from generate_series(1, %1) g; update items set "
                                             "ItemCnt = 5 where ItemDesc = 'First'; delete from items "
                                             "where ItemDesc = 'Second'")
                                  .arg(count)),
                QString());
            QTRY_COMPARE_WITH_TIMEOUT(other.recordCount(), count + 1, 10000);
            QTRY_VERIFY_WITH_TIMEOUT(
                other.row(other.recordCount() - 1).itemDesc == QStringLiteral("Burst %1").arg(count), 10000);
            QCOMPARE(desc(other), QStringLiteral("First"));
            QCOMPARE(other.value(Column::Vendor).toString(), QStringLiteral("Typed"));
            QVERIFY(other.isDirty());
            std::vector<ItemRow> stored = workstation()->readAll();
            QCOMPARE(descriptions(other.rows()), descriptions(stored));
        } else if (change == QLatin1String("current row deleted")) {
            QSignalSpy moved(&other, &ItemRecordSet::currentDeletedElsewhere);
            mine.deleteCurrent();
            QTRY_VERIFY_WITH_TIMEOUT(!moved.isEmpty(), 1000);
            QCOMPARE(other.recordCount(), 1);
            QCOMPARE(other.position(), 0);
            QVERIFY(other.hasCurrent());
            QCOMPARE(desc(other), QStringLiteral("Second"));
        } else {
            mine.setValue(Column::ItemDesc, QStringLiteral("Acknowledged"));
            mine.save();
            QTRY_VERIFY_WITH_TIMEOUT(!heard.isEmpty(), 1000);
            QCOMPARE(m_server.stop(), QString());
            mine.setValue(Column::ItemCnt, qlonglong(9));
            try {
                mine.save();
                QFAIL("a save on a stopped server was acknowledged");
            } catch (const AppError &e) {
                QVERIFY2(e.description().startsWith(QLatin1String("The inventory server at 127.0.0.1:")),
                         qPrintable(e.description()));
            }
            QVERIFY(mine.isDirty());
            QCOMPARE(mine.value(Column::ItemCnt).toLongLong(), 9);
            QCOMPARE(m_server.start(), QString());
            mine.save();
            QVERIFY(!mine.isDirty());
            const std::optional<ItemRow> stored = workstation()->read(*mine.row(0).rowid);
            QVERIFY(stored);
            QCOMPARE(stored->itemDesc, QStringLiteral("Acknowledged"));
            QCOMPARE(stored->itemCnt, std::optional<qint64>(9));
        }
    }

    // A server without the table, or with one of another shape, or none at all, is a clear text.
    void openRefusesWhatIsNotAnInventory_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("otherPort");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no Items table") << QStringLiteral("drop table items") << false
                                        << QStringLiteral("has no Items table. Create it with the script "
                                                          "data/postgresql/items.sql");
        QTest::newRow("a column missing") << QStringLiteral("alter table items drop column Vendor") << false
                                          << QStringLiteral("has no column vendor");
        QTest::newRow("no server on the port") << QString() << true << QStringLiteral("cannot be reached: ");
    }

    void openRefusesWhatIsNotAnInventory()
    {
        QFETCH(QString, sql);
        QFETCH(bool, otherPort);
        QFETCH(QString, expected);
        if (!sql.isEmpty()) QCOMPARE(m_server.psql(sql), QString());
        ServerAddress address = m_server.address();
        if (otherPort) {
            QTcpServer unused;
            QVERIFY(unused.listen(QHostAddress::LocalHost, 0));
            address.port = unused.serverPort();
        }
        PgItemStore store(address);
        try {
            store.open();
            QFAIL("opened");
        } catch (const AppError &e) {
            QVERIFY2(e.description().contains(expected), qPrintable(e.description()));
        }
        QVERIFY(!store.isOpen());
        QVERIFY_THROWS_EXCEPTION(AppError, store.readAll());
    }

    // A server made before the reorder levels (here: one without the history either) works on
    // without them and says what its owner runs; reorder.sql then adds them.
    void serverWithoutReorderLevels()
    {
        const QString dropped = m_server.psql(QStringLiteral(
            "drop table itemhistory cascade; drop function items_history_workstation, items_history_kind, "
            "items_history_undoes, items_history_inserted, items_history_updated, items_history_deleted "
            "cascade; "
            "alter table items drop column ReorderLevel, drop column ReorderQty"));
        QVERIFY2(!dropped.contains(QLatin1String("ERROR")), qPrintable(dropped));
        ItemRow plain = item(QStringLiteral("Plain"), QStringLiteral("P-1"));
        ItemRow levelled = item(QStringLiteral("Levelled"), QStringLiteral("L-1"));
        levelled.reorderLevel = 5;
        {
            PgItemStore store(m_server.address());
            store.open();
            store.insert(plain);
            QCOMPARE(store.readAll().size(), size_t(1));
            try {
                store.insert(levelled);
                QFAIL("a level was kept by a server without the column");
            } catch (const AppError &e) {
                QVERIFY2(e.description().contains(QLatin1String("data/postgresql/reorder.sql")),
                         qPrintable(e.description()));
            }
            QCOMPARE(store.readAll().size(), size_t(1));
        }
        const QString sqlFolder = QFileInfo(QStringLiteral(TALLYVANE_ITEMS_SQL)).path();
        QVERIFY(!m_server.psql(sqlFolder + QStringLiteral("/history.sql"), true)
                     .contains(QLatin1String("ERROR")));
        PgItemStore store(m_server.address());
        store.open();
        store.insert(levelled);
        QCOMPARE(store.read(*levelled.rowid)->reorderLevel, std::optional<qint64>(5));
        QCOMPARE(describeChange(store.history({}).front()), QStringLiteral("added"));
    }

    // A login with a password finds it where the client library looks; none found is a clear text.
    void passwordFromClientLibrary_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("PGPASSWORD") << QStringLiteral("variable");
        QTest::newRow("password file") << QStringLiteral("file");
        QTest::newRow("none known") << QString();
    }

    void passwordFromClientLibrary()
    {
        QFETCH(QString, source);
        QCOMPARE(m_server.addPasswordLogin(QStringLiteral("clerk"), QStringLiteral("s3cret")), QString());
        QTemporaryDir home;
        const QString passFile = home.filePath(QStringLiteral("pgpass"));
        if (source == QLatin1String("file")) {
            QFile file(passFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QStringLiteral("127.0.0.1:%1:inventory:clerk:s3cret\n").arg(m_server.port()).toUtf8());
            file.close();
            QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        }
        qputenv("PGPASSFILE", passFile.toUtf8());
        if (source == QLatin1String("variable"))
            qputenv("PGPASSWORD", "s3cret");
        else
            qunsetenv("PGPASSWORD");
        ServerAddress address = m_server.address();
        address.user = QStringLiteral("clerk");
        PgItemStore store(address);
        QString error;
        try {
            store.open();
            QVERIFY(store.readAll().empty());
        } catch (const AppError &e) {
            error = e.description();
        }
        qunsetenv("PGPASSFILE");
        qunsetenv("PGPASSWORD");
        if (source.isEmpty()) {
            QVERIFY2(
                error.contains(QLatin1String("Keep the password in ~/.pgpass or the PGPASSWORD variable.")),
                qPrintable(error));
            QVERIFY(!store.isOpen());
        } else {
            QVERIFY2(error.isEmpty(), qPrintable(error));
        }
    }

    // Which database: the variable wins over the ini file; no setting is the database file.
    void databaseChoice_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("environment"); // "-" for unset
        QTest::addColumn<QString>("url");         // empty: the database file
        QTest::addColumn<QString>("error");       // part of the message for a refused address
        const QString server = QStringLiteral("postgresql://shop@db.example:5433/stock");
        QTest::newRow("nothing set") << QString() << QStringLiteral("-") << QString() << QString();
        QTest::newRow("ini names a server") << server << QStringLiteral("-") << server << QString();
        QTest::newRow("variable wins") << server << QStringLiteral("postgresql://cash@10.0.0.2/shop")
                                       << QStringLiteral("postgresql://cash@10.0.0.2:5432/shop") << QString();
        QTest::newRow("password refused")
            << QStringLiteral("postgresql://shop:secret@db.example/stock") << QStringLiteral("-") << QString()
            << QStringLiteral("holds a password");
        QTest::newRow("not a server address")
            << QStringLiteral("C:/data/InventoryDb.mdb") << QStringLiteral("-") << QString()
            << QStringLiteral("does not start with postgresql://");
        QTest::newRow("no database") << QStringLiteral("postgresql://shop@db.example:5433")
                                     << QStringLiteral("-") << QString()
                                     << QStringLiteral("names no database");
        QTest::newRow("bad port") << QStringLiteral("postgresql://shop@db.example:port/stock")
                                  << QStringLiteral("-") << QString()
                                  << QStringLiteral("not a valid address");
    }

    void databaseChoice()
    {
        QFETCH(QString, ini);
        QFETCH(QString, environment);
        QFETCH(QString, url);
        QFETCH(QString, error);
        QTemporaryDir folder;
        if (!ini.isNull()) {
            QFile file(folder.filePath(QStringLiteral("Tallyvane.ini")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[Database]\nServer=" + ini.toUtf8() + "\n");
        }
        if (environment == QLatin1String("-"))
            qunsetenv("TALLYVANE_DATABASE");
        else
            qputenv("TALLYVANE_DATABASE", environment.toUtf8());
        const QString chosen = databaseUrl(folder.path());
        qunsetenv("TALLYVANE_DATABASE");
        if (chosen.isEmpty()) {
            QVERIFY(url.isEmpty() && error.isEmpty());
            return;
        }
        try {
            const ServerAddress address = parseServerUrl(chosen, QStringLiteral("Tallyvane.ini"));
            QVERIFY2(error.isEmpty(), "a refused address was read");
            QCOMPARE(address.url(), url);
            QCOMPARE(PgItemStore(address).location(), url);
        } catch (const AppError &e) {
            QVERIFY2(!error.isEmpty(), qPrintable(e.description()));
            QVERIFY2(e.description().contains(error), qPrintable(e.description()));
            QVERIFY(!e.description().contains(QLatin1String("secret")));
        }
    }
};

QTEST_GUILESS_MAIN(TestItemStore)
#include "tst_itemstore.moc"
