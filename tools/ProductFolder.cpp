/*
 * Writes databases of random shop data through SQLite, either as a whole product folder or as a
 * single source file. Static column descriptions drive the work: writeTable turns them into a
 * table, its rows and its indexes, and bindValue turns a column's kind into a value. Each table
 * draws from its own generator, derived from the seed, the row family and the table's position, so
 * one table's rows don't depend on how much another has drawn. That is also how both databases of
 * a folder get the same rows under the two sets of names in kSyncPairs. A file must first be
 * created by jet::createDatabase; it is then filled in one transaction.
 */
#include "ProductFolder.h"

#include "jet/Jet.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// --- made-up shop data -------------------------------------------------------------------------

using Words = std::vector<const char*>;

// Surnames and given names are drawn separately and joined, so 22 by 26 entries give 572
// combinations. Names therefore repeat in larger tables and can't serve as keys.
const Words kSurnames{"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙", "马", "朱",
                      "胡", "郭", "何", "高", "林", "罗", "欧阳", "司马"};
const Words kGiven{"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "娟",
                   "涛", "明", "超", "秀英", "霞", "平", "刚", "桂英", "华", "玉兰", "丹", "晓燕"};
const Words kProducts{"洗面奶", "爽肤水", "精华液", "保湿面霜", "眼霜", "防晒霜", "补水面膜", "口红",
                      "粉底液", "淡香水", "护手霜", "沐浴露", "洗发水", "润肤乳", "卸妆油", "隔离霜"};
const Words kCategories{"护肤", "彩妆", "香氛", "身体护理", "美发", "保健", "疗程卡", "赠品"};
const Words kSeries{"经典系列", "焕颜系列", "水润系列", "美白系列", "抗衰系列", "清爽系列", "男士系列"};
const Words kBrands{"雅诗", "兰芝", "欧莱", "自然堂", "百雀", "佰草", "相宜", "丸美"};
const Words kSpecs{"30ml", "50ml", "100ml", "150ml", "200ml", "30g", "50g", "5片装", "10片装"};
const Words kUnits{"瓶", "支", "盒", "片", "套", "袋", "次"};
const Words kSuppliers{"广州美源化妆品有限公司", "上海华美日化有限公司", "杭州丽人贸易公司",
                       "北京雅芳商贸有限公司", "深圳佳美供应链公司", "成都蓉城日用品批发部"};
const Words kStores{"中山路店", "人民路店", "解放路店", "新华店", "滨江店", "万达店", "总店"};
const Words kStreets{"北京市朝阳区建国路", "上海市浦东新区世纪大道", "广州市天河区体育西路",
                     "杭州市西湖区文三路", "南京市鼓楼区中山北路", "成都市锦江区春熙路", "武汉市江汉区解放大道"};
const Words kPayments{"现金", "刷卡", "微信", "支付宝", "储值卡"};
const Words kStockKinds{"入库", "出库", "调拨", "退货", "报损"};
const Words kReminders{"生日提醒", "回访提醒", "疗程提醒", "到期提醒", "节日问候"};
const Words kServices{"面部护理", "深层清洁", "补水疗程", "肩颈按摩", "美甲", "眼部护理", "全身SPA"};
const Words kSlots{"09:30", "10:00", "11:00", "13:30", "14:30", "15:30", "16:30", "19:00"};
const Words kBookings{"已预约", "已到店", "已取消", "改期"};
const Words kContacts{"电话", "上门", "短信", "微信", "到店面谈"};
const Words kOutcomes{"满意", "一般", "不满意", "待跟进"};
const Words kTrainings{"新品培训", "会员沙龙", "护肤讲座", "彩妆课程", "养生茶会"};
const Words kRelations{"配偶", "女儿", "儿子", "母亲", "父亲", "姐妹"};
const Words kJobs{"教师", "医生", "公务员", "个体", "职员", "退休", "学生"};
const Words kSkins{"干性", "油性", "混合性", "中性", "敏感性"};
const Words kIncomes{"3000以下", "3000-5000", "5000-8000", "8000-15000", "15000以上"};
const Words kHousing{"自有住房", "租房", "单位宿舍"};
const Words kGoals{"美白", "祛斑", "减重", "抗衰老", "补水", "祛痘"};
const Words kTasks{"生日回访", "疗程到期回访", "新品推荐", "节日关怀", "沉睡客户唤醒"};
const Words kPlanStates{"未开始", "进行中", "已完成", "已放弃"};
const Words kEffects{"效果明显", "效果一般", "无明显效果", "待观察", "过敏反应"};
const Words kModules{"销售管理", "库存管理", "客户管理", "报表查询", "系统设置", "员工管理"};
const Words kTitles{"店长", "美容师", "高级美容师", "顾问", "收银员", "店员", "区域经理"};
// The repeated entry is a weight: pick chooses evenly by position, so three rows in four get the
// first value.
const Words kSexes{"女", "女", "女", "男"};
const Words kPhrases{"老顾客，介绍过新客户", "需要电话回访", "对产品效果满意", "皮肤偏干，推荐保湿系列",
                     "生日当月赠送小样", "预约下周二到店", "对价格比较敏感", "要求开具发票",
                     "上次护理后有轻微泛红", "储值卡即将到期", "喜欢淡香型产品", "已加入会员群",
                     "退货原因：包装破损", "到货后短信通知"};

// splitmix64: small, fast and the same on every platform, so a seed gives the same rows everywhere.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    // Relies on unsigned arithmetic wrapping around. The state is a single number, so copying an
    // Rng gives a second generator that continues with the same values, independently of the
    // first.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::int64_t range(std::int64_t lo, std::int64_t hi) {  // lo..hi inclusive
        // Needs lo <= hi: with hi one below lo the divisor would be zero. Negative bounds work, as
        // in -50..300, where the remainder 0..350 is added to -50.
        return lo + static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(hi - lo + 1));
    }
    // A chance of 0 never succeeds and 100 always does, because the draw lies in 1..100.
    bool percent(int p) { return range(1, 100) <= p; }
    // The list must not be empty, since its size is the divisor.
    const char* pick(const Words& words) { return words[next() % words.size()]; }

private:
    std::uint64_t state_;
};

// --- table definitions -------------------------------------------------------------------------

enum class Kind { Id, Code, Ref, Int, Real, Date, DateTime, Time, Pick, Person, Phone, Address, Memo, Blob, Flag };

// One column: the SQL text that declares it and the recipe for its values. The helpers below fill
// it by position, so the order of the fields matters. Which of the later fields are read depends
// on kind.
struct Col {
    const char* name;
    const char* type;
    Kind kind;
    const char* prefix = nullptr;  // Code, Ref
    int lo = 0, hi = 0;            // Int, Real, Blob sizes; digits of Code and Ref
    const Words* words = nullptr;  // Pick
    // Chance in percent that a row gets Null here. At 0 no random number is drawn for the
    // decision, so changing it from 0 also shifts the values that follow in the same table.
    int nullPct = 0;
    const char* constraint = nullptr;  // e.g. "NOT NULL DEFAULT 0"
};

Col id(const char* n) { return {n, "INTEGER", Kind::Id}; }
// The digits travel in lo. The value is built from the row number, which makes it unique within
// its table and fit to be the primary key.
Col code(const char* n, const char* t, const char* prefix, int digits) {
    return {n, t, Kind::Code, prefix, digits, 0, nullptr, 0, "NOT NULL"};
}
// Same layout as code(), but the number is drawn at random from the existing rows. Prefix and
// digits must equal those of the key referred to, or the texts won't match.
Col ref(const char* n, const char* t, const char* prefix, int digits, int nullPct = 0) {
    return {n, t, Kind::Ref, prefix, digits, 0, nullptr, nullPct};
}
Col integer(const char* n, const char* t, int lo, int hi, int nullPct = 0, const char* constraint = nullptr) {
    return {n, t, Kind::Int, nullptr, lo, hi, nullptr, nullPct, constraint};
}
// The bounds are whole numbers, but the values have two decimals: 0 and 1 give 0.00 to 1.00 in
// steps of 0.01.
Col real(const char* n, const char* t, int lo, int hi, int nullPct = 0, const char* constraint = nullptr) {
    return {n, t, Kind::Real, nullptr, lo, hi, nullptr, nullPct, constraint};
}
Col date(const char* n, int nullPct = 0) { return {n, "DATETIME", Kind::Date, nullptr, 0, 0, nullptr, nullPct}; }
Col stamp(const char* n, int nullPct = 0) { return {n, "DATETIME", Kind::DateTime, nullptr, 0, 0, nullptr, nullPct}; }
Col clock(const char* n) { return {n, "VARCHAR(8)", Kind::Time}; }
// Keeps only the address of the list, so the list must outlive the column. The constants above do;
// a temporary would not.
Col pick(const char* n, const char* t, const Words& w, int nullPct = 0) {
    return {n, t, Kind::Pick, nullptr, 0, 0, &w, nullPct};
}
Col person(const char* n, int nullPct = 0) { return {n, "VARCHAR(20)", Kind::Person, nullptr, 0, 0, nullptr, nullPct}; }
Col phone(const char* n, int nullPct = 0) { return {n, "VARCHAR(20)", Kind::Phone, nullptr, 0, 0, nullptr, nullPct}; }
Col address(const char* n, int nullPct = 0) { return {n, "VARCHAR(100)", Kind::Address, nullptr, 0, 0, nullptr, nullPct}; }
Col memo(const char* n, int nullPct) { return {n, "MEMO", Kind::Memo, nullptr, 0, 0, nullptr, nullPct}; }
Col blob(const char* n, int lo, int hi, int nullPct) { return {n, "IMAGE", Kind::Blob, nullptr, lo, hi, nullptr, nullPct}; }
// The bounds 0 and 1 are needed because bindValue draws a flag in the same way as an integer.
Col flag(const char* n) { return {n, "BIT", Kind::Flag, nullptr, 0, 1, nullptr, 0, "NOT NULL DEFAULT 0"}; }

struct Table {
    const char* name;
    std::vector<Col> cols;            // the first one is the primary key
    std::vector<const char*> indexes;  // one single-column index each
};

// Codes shared by several tables, so that references look like references.
Col shop(const char* n = "mdbh", int nullPct = 0) { return ref(n, "VARCHAR(10)", "MD", 4, nullPct); }
// With 50 rows this gives KH0000001 to KH0000050, exactly the keys that code() writes for khbh in
// table kh.
Col customer(const char* n = "khbh", int nullPct = 0) { return ref(n, "VARCHAR(12)", "KH", 7, nullPct); }
Col product(const char* n = "cpbh") { return ref(n, "VARCHAR(12)", "CP", 6); }
Col category(const char* n = "lbbh") { return ref(n, "VARCHAR(8)", "LB", 3); }
Col money(const char* n, int lo, int hi, int nullPct = 0) { return real(n, "NUMERIC(12,2)", lo, hi, nullPct); }

// The product tables, in the order of kSyncPairs (yh is usersTable()).
const std::vector<Table>& productTables() {
    // Built on the first call and then shared. A table's position selects both its name in
    // kSyncPairs and its random stream, so inserting or moving an entry changes the rows of the
    // tables after it and needs the same change there. Column order matters too, because values
    // are bound by position.
    static const std::vector<Table> tables{
        {"cgdz", {code("djbh", "VARCHAR(20)", "CG", 8), stamp("rq"), pick("gysmc", "VARCHAR(50)", kSuppliers), shop(),
                  person("jbr"), money("zje", 100, 50000), integer("zt", "SMALLINT", 0, 2, 0, "NOT NULL DEFAULT 0"),
                  memo("bz", 40)},
         {"rq"}},
        {"cgdx", {id("id"), ref("djbh", "VARCHAR(20)", "CG", 8), product(), integer("sl", "INTEGER", 1, 200),
                  real("dj", "REAL", 5, 800), real("zk", "REAL", 0, 1, 30), memo("bz", 70)},
         {"djbh"}},
        {"cp", {code("cpbh", "VARCHAR(12)", "CP", 6), pick("cpmc", "VARCHAR(50)", kProducts), category(),
                ref("xlbh", "VARCHAR(8)", "XL", 4), pick("gg", "VARCHAR(30)", kSpecs, 10), pick("dw", "VARCHAR(8)", kUnits),
                real("jj", "REAL", 5, 500), money("sj", 10, 1200), integer("kcl", "INTEGER", 0, 999, 0, "DEFAULT 0"),
                blob("tp", 200, 2000, 30), memo("sm", 50)},
         {"lbbh", "cpmc"}},
        {"lb", {code("lbbh", "VARCHAR(8)", "LB", 3), pick("lbmc", "VARCHAR(30)", kCategories),
                integer("px", "INTEGER", 1, 99), flag("sfqy"), memo("bz", 80)},
         {}},
        {"xl", {code("xlbh", "VARCHAR(8)", "XL", 4), pick("xlmc", "VARCHAR(30)", kSeries), category(),
                pick("ppmc", "VARCHAR(30)", kBrands, 15), memo("bz", 75)},
         {"lbbh"}},
        {"jrjcx", {id("id"), ref("djbh", "VARCHAR(20)", "JC", 8), product(), integer("sl", "INTEGER", -50, 300),
                   real("dj", "REAL", 5, 600), money("je", 0, 90000), date("rq")},
         {"djbh"}},
        {"jrjcxh", {id("id"), ref("djbh", "VARCHAR(20)", "JH", 8), product(), integer("sl", "INTEGER", 1, 300),
                    money("je", 0, 90000), stamp("gdrq"), person("czy")},
         {"djbh"}},
        {"jrjcz", {code("djbh", "VARCHAR(20)", "JC", 8), date("rq"), pick("lx", "VARCHAR(10)", kStockKinds), shop(),
                   person("jbr"), integer("zsl", "INTEGER", 1, 2000), money("zje", 0, 200000), memo("bz", 60)},
         {"rq"}},
        {"jrjczh", {code("djbh", "VARCHAR(20)", "JH", 8), date("rq"), pick("lx", "VARCHAR(10)", kStockKinds), shop(),
                    person("shr", 20), date("shrq", 20), money("zje", 0, 200000), memo("bz", 60)},
         {}},
        {"kh", {code("khbh", "VARCHAR(12)", "KH", 7), person("khxm"), pick("xb", "VARCHAR(2)", kSexes), date("sr", 25),
                phone("sj", 5), address("dz", 20), shop(), real("jf", "REAL", 0, 20000, 0, "DEFAULT 0"),
                money("kye", 0, 10000), date("rhrq"), blob("zp", 64, 512, 60), memo("bz", 50)},
         {"khxm", "sj"}},
        {"mdgl", {code("mdbh", "VARCHAR(10)", "MD", 4), pick("mdmc", "VARCHAR(30)", kStores), address("dz"), phone("dh"),
                  person("fzr"), date("kyrq"), real("mj", "REAL", 40, 600, 10), memo("bz", 70)},
         {}},
        {"sk", {id("id"), ref("djbh", "VARCHAR(20)", "XS", 8), stamp("rq"), money("je", 1, 20000),
                pick("fkfs", "VARCHAR(10)", kPayments), person("skr"), ref("fph", "VARCHAR(20)", "FP", 10, 55), memo("bz", 85)},
         {"djbh", "rq"}},
        {"tx", {id("id"), customer(), date("txrq"), pick("txlx", "VARCHAR(20)", kReminders), memo("nr", 5), flag("zt"),
                person("cjr")},
         {"khbh"}},
        {"xsdx", {id("id"), ref("djbh", "VARCHAR(20)", "XS", 8), product(), integer("sl", "INTEGER", 1, 20),
                  real("dj", "REAL", 10, 1200), real("zk", "REAL", 0, 1, 20), money("je", 0, 24000), person("mrs", 40)},
         {"djbh"}},
        {"xsdz", {code("djbh", "VARCHAR(20)", "XS", 8), stamp("rq"), customer("khbh", 15), shop(), person("syy"),
                  money("zje", 1, 30000), money("ssje", 1, 30000), pick("fkfs", "VARCHAR(10)", kPayments), memo("bz", 65)},
         {"rq", "khbh"}},
        {"yjcxsr", {id("id"), date("rq"), shop(), money("xssr", 0, 80000), money("xmsr", 0, 40000),
                    integer("rs", "INTEGER", 0, 150), memo("bz", 90)},
         {"rq"}},
        {"yjcxsryh", {id("id"), date("rq"), person("yhname"), shop(), money("sr", 0, 30000), real("tc", "REAL", 0, 3000),
                      integer("kds", "INTEGER", 0, 60)},
         {"rq"}},
        {"yjcxsrtlbm", {id("id"), date("rq"), category(), pick("lbmc", "VARCHAR(30)", kCategories), money("sr", 0, 50000),
                        integer("sl", "INTEGER", 0, 500), real("zb", "REAL", 0, 1)},
         {}},
        {"yjcxsrtlbmyh", {id("id"), date("rq"), category(), person("yhname"), money("sr", 0, 20000),
                          integer("sl", "INTEGER", 0, 200), real("tc", "REAL", 0, 2000, 10)},
         {}},
        {"yybf", {id("id"), customer(), date("yyrq"), clock("yysj"), pick("xm", "VARCHAR(30)", kServices),
                  person("mrs", 10), pick("zt", "VARCHAR(10)", kBookings), memo("bz", 70)},
         {"yyrq"}},
        {"bfgk", {id("id"), customer(), date("bfrq"), pick("bffs", "VARCHAR(10)", kContacts), person("bfr"), memo("nr", 10),
                  pick("jg", "VARCHAR(10)", kOutcomes, 25), date("xcbfrq", 50)},
         {"khbh"}},
        {"hypx", {code("pxbh", "VARCHAR(10)", "PX", 5), pick("pxmc", "VARCHAR(30)", kTrainings), date("pxrq"),
                  address("dd"), person("js"), integer("rs", "INTEGER", 5, 80), money("fy", 0, 5000, 20), memo("nr", 30)},
         {}},
        {"zxhypx", {id("id"), ref("pxbh", "VARCHAR(10)", "PX", 5), customer(), date("bmrq"), flag("sfcj"),
                    pick("pj", "VARCHAR(10)", kOutcomes, 40), memo("bz", 80)},
         {"pxbh"}},
        {"jtcy", {id("id"), customer(), person("xm"), pick("gx", "VARCHAR(10)", kRelations), date("sr", 30),
                  phone("dh", 40), pick("zy", "VARCHAR(10)", kJobs, 35)},
         {"khbh"}},
        {"khcyzb", {id("id"), customer(), real("sg", "REAL", 145, 185), real("tz", "REAL", 38, 95, 10),
                    pick("fz", "VARCHAR(10)", kSkins), date("clrq"), memo("bz", 70)},
         {"khbh"}},
        {"khgj", {id("id"), customer(), stamp("gjrq"), person("gjr"), pick("gjfs", "VARCHAR(10)", kContacts),
                  memo("nr", 5), date("xcgj", 45)},
         {"khbh", "gjrq"}},
        {"khjt", {id("id"), customer(), address("jtdz", 15), integer("jtrk", "INTEGER", 1, 7), pick("sr", "VARCHAR(20)", kIncomes),
                  pick("zf", "VARCHAR(10)", kHousing, 30), memo("bz", 85)},
         {}},
        {"khmbgh", {id("id"), customer(), pick("mb", "VARCHAR(20)", kGoals), date("ksrq"), date("jsrq", 20),
                    integer("jd", "INTEGER", 0, 100, 0, "DEFAULT 0"), person("fzr"), memo("bz", 60)},
         {"khbh"}},
        {"todayrt", {id("id"), date("rq"), customer(), person("khxm"), clock("ddsj"), pick("xm", "VARCHAR(30)", kServices),
                     person("mrs", 15), money("xfje", 0, 3000, 30), memo("bz", 75)},
         {"rq"}},
        {"txjhrw", {id("id"), pick("rwmc", "VARCHAR(30)", kTasks), date("zxrq"), integer("zq", "INTEGER", 1, 365),
                    person("zxr"), flag("sfwc"), memo("bz", 65)},
         {}},
        {"txjtjh", {id("id"), integer("rwid", "INTEGER", 1, 500), customer(), date("jhrq"), memo("nr", 20),
                    pick("zt", "VARCHAR(10)", kPlanStates)},
         {"rwid"}},
        {"xglx", {code("lxbh", "VARCHAR(8)", "XG", 3), pick("lxmc", "VARCHAR(20)", kEffects), integer("px", "INTEGER", 1, 50),
                  memo("sm", 50)},
         {}},
        {"yhqx", {id("id"), person("yhname"), pick("mkmc", "VARCHAR(20)", kModules), flag("kcx"), flag("kxg"), flag("ksc")},
         {"yhname"}},
        {"zwzc", {code("zwbh", "VARCHAR(8)", "ZW", 3), pick("zwmc", "VARCHAR(20)", kTitles), money("jbgz", 1500, 12000),
                  real("tcbl", "REAL", 0, 1, 15), memo("sm", 60)},
         {}},
    };
    return tables;
}

const Table& usersTable() {
    // Kept apart from the other tables because it is written only when a user is given, and then
    // holds a single row. writeUser overwrites the second and third columns by number, so those
    // two must stay where they are. The chance of 100 on the last column makes it always Null.
    static const Table yh{"yh",
                          {id("yhid"), {"yhname", "VARCHAR(20)", Kind::Person, nullptr, 0, 0, nullptr, 0, "NOT NULL"},
                           {"yhpass", "VARCHAR(20)", Kind::Person}, pick("zw", "VARCHAR(20)", kTitles), shop(),
                           integer("qx", "INTEGER", 0, 9), stamp("cjrq"), memo("bz", 100)},
                          {}};
    return yh;
}

// --- writing -----------------------------------------------------------------------------------

std::string quoted(const std::string& name) {
    // Doubles any quote inside the name, as SQL requires: a"b becomes "a""b".
    std::string q = "\"";
    for (char c : name) {
        q += c;
        if (c == '"') q += '"';
    }
    return q + "\"";
}

// Owns one connection and at most one prepared INSERT. SQLite errors in opening, preparing,
// stepping and exec become exceptions that carry the path of the file.
class Database {
public:
    explicit Database(const std::string& path) : path_(path) {
        // Without the create flag a missing file is an error instead of a new, empty database, so
        // the file has to exist already.
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) fail("open");
        // The rollback journal is deleted at the commit, so no side file stays next to the
        // database. The negative cache size in the next line is in KiB, which makes 64 MiB.
        exec("PRAGMA journal_mode=DELETE");
        exec("PRAGMA cache_size=-65536");
    }
    ~Database() {
        // The statement goes first, because sqlite3_close refuses to close a connection that still
        // has one. Finalizing a null statement does nothing.
        sqlite3_finalize(insert_);
        sqlite3_close(db_);
    }
    // A copy would finalize and close the same handles a second time.
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void exec(const std::string& sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            // The text is copied before SQLite's buffer is freed, because the exception needs it
            // afterwards.
            std::string text = message ? message : "unknown error";
            sqlite3_free(message);
            throw std::runtime_error(path_ + ": " + text);
        }
    }

    // Replaces the previous INSERT, so a pointer obtained from insert() earlier is no longer
    // valid. No column names are listed, so the count must equal the table's columns and values go
    // in by declaration order. Three columns give VALUES (?,?,?).
    void prepareInsert(const std::string& table, std::size_t columns) {
        sqlite3_finalize(insert_);
        // Cleared at once, so that an exception before the new statement exists can't make the
        // destructor finalize the old one again.
        insert_ = nullptr;
        std::string sql = "INSERT INTO " + quoted(table) + " VALUES (";
        for (std::size_t i = 0; i < columns; ++i) sql += i ? ",?" : "?";
        sql += ")";
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &insert_, nullptr) != SQLITE_OK) fail("prepare");
    }
    sqlite3_stmt* insert() { return insert_; }
    void step() {
        // An INSERT returns no rows, so SQLITE_DONE is its only success.
        if (sqlite3_step(insert_) != SQLITE_DONE) fail("insert");
        sqlite3_reset(insert_);
        // sqlite3_reset keeps the bound values. bindValue leaves Null columns unbound, so without
        // this line they would repeat the value of the row before.
        sqlite3_clear_bindings(insert_);
    }

private:
    [[noreturn]] void fail(const char* what) {
        // The handle is null only when SQLite could not allocate it, and then there is no
        // connection to ask for a message.
        throw std::runtime_error(path_ + ": " + what + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory"));
    }
    std::string path_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
};

std::string number(const char* prefix, int digits, std::int64_t n) {
    char buffer[48];
    // Pads with zeros to at least `digits` places: "KH", 7 and 42 give KH0000042. A longer number
    // is not cut, so 1234 with three places keeps all four digits.
    std::snprintf(buffer, sizeof buffer, "%s%0*lld", prefix, digits, static_cast<long long>(n));
    return buffer;
}

std::string day(Rng& rng, bool withTime) {
    using namespace std::chrono;
    // The offset runs from 0 to 2920 days. The span includes the leap days of 2004 and 2008, so
    // the last possible date is 2010-12-30.
    const year_month_day d{sys_days{year{2003} / January / 1} + days{rng.range(0, 8 * 365)}};
    char buffer[32];
    // Hours stay within 8 to 21, and times are drawn only when asked for, so a plain date uses up
    // a single random number.
    if (withTime)
        std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u %02d:%02d:%02d", int(d.year()), unsigned(d.month()),
                      unsigned(d.day()), int(rng.range(8, 21)), int(rng.range(0, 59)), int(rng.range(0, 59)));
    else
        std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", int(d.year()), unsigned(d.month()), unsigned(d.day()));
    return buffer;
}

void bindText(sqlite3_stmt* s, int i, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite take its own copy. Callers pass temporaries that are gone
    // before step() runs.
    sqlite3_bind_text(s, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Binds one value at position i, which counts from 1. `row` is the number of the current row and
// becomes the key; `rows` is the table's row count and the upper limit for references. How many
// random numbers are drawn depends on the kind, so changing one column shifts the later values of
// its table.
void bindValue(sqlite3_stmt* s, int i, const Col& c, Rng& rng, std::int64_t row, std::int64_t rows) {
    if (c.nullPct && rng.percent(c.nullPct)) return;  // left unbound: Null
    switch (c.kind) {
    case Kind::Id: sqlite3_bind_int64(s, i, row); break;
    case Kind::Code: bindText(s, i, number(c.prefix, c.lo, row)); break;
    // Since all product tables in a file get the same number of rows, a number in 1..rows also
    // exists in the table referred to. This needs rows >= 1, which holds because nothing is bound
    // for an empty table.
    case Kind::Ref: bindText(s, i, number(c.prefix, c.lo, rng.range(1, rows))); break;
    case Kind::Int:
    case Kind::Flag: sqlite3_bind_int64(s, i, rng.range(c.lo, c.hi)); break;
    // Draws whole hundredths and then divides: bounds of 5 and 800 give 500..80000, so a draw of
    // 1234 becomes 12.34.
    case Kind::Real: sqlite3_bind_double(s, i, double(rng.range(c.lo * 100, c.hi * 100)) / 100.0); break;
    case Kind::Date: bindText(s, i, day(rng, false)); break;
    case Kind::DateTime: bindText(s, i, day(rng, true)); break;
    case Kind::Time: bindText(s, i, rng.pick(kSlots)); break;
    case Kind::Pick: bindText(s, i, rng.pick(*c.words)); break;
    case Kind::Person: bindText(s, i, std::string(rng.pick(kSurnames)) + rng.pick(kGiven)); break;
    // Nine padded digits after the prefix always make eleven characters; a draw of 42 gives
    // 13000000042.
    case Kind::Phone: bindText(s, i, number("13", 9, rng.range(0, 999999999))); break;
    case Kind::Address: bindText(s, i, std::string(rng.pick(kStreets)) + std::to_string(rng.range(1, 999)) + "号"); break;
    case Kind::Memo: {
        std::string text = rng.pick(kPhrases);
        // Adds up to two more phrases, so a memo has one to three, and the same phrase can occur
        // twice.
        for (auto n = rng.range(0, 2); n > 0; --n) text += std::string("，") + rng.pick(kPhrases);
        bindText(s, i, text + "。");
        break;
    }
    case Kind::Blob: {
        std::vector<unsigned char> bytes(static_cast<std::size_t>(rng.range(c.lo, c.hi)));
        const unsigned char header[] = {0xFF, 0xD8, 0xFF, 0xE0};  // looks like the start of a JPEG
        // The first four bytes are fixed and draw nothing; each later one takes the low byte of a
        // new random number.
        for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = k < 4 ? header[k] : static_cast<unsigned char>(rng.next());
        sqlite3_bind_blob(s, i, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    }
}

// Creates `as` with the columns, key and indexes of `t` and fills it with `rows` rows of `rng`.
void writeTable(Database& db, const Table& t, const std::string& as, std::int64_t rows, Rng rng) {
    // Each column ends with a comma because the key clause always follows. A table with the single
    // column lbbh would read: "lbbh" VARCHAR(8) NOT NULL, PRIMARY KEY ("lbbh"). At least one
    // column is required, since the first one is the key. The generator arrives by value, so the
    // caller's own is not advanced.
    std::string sql = "CREATE TABLE " + quoted(as) + " (";
    for (const Col& c : t.cols) {
        sql += quoted(c.name) + " " + c.type;
        if (c.constraint) sql += std::string(" ") + c.constraint;
        sql += ", ";
    }
    sql += "PRIMARY KEY (" + quoted(t.cols.front().name) + "))";
    db.exec(sql);

    db.prepareInsert(as, t.cols.size());
    sqlite3_stmt* s = db.insert();
    // Rows count from 1, matching the range that references are drawn from. With 0 rows the table
    // and its indexes are still created.
    for (std::int64_t row = 1; row <= rows; ++row) {
        for (std::size_t i = 0; i < t.cols.size(); ++i) bindValue(s, int(i + 1), t.cols[i], rng, row, rows);
        db.step();
    }
    // Indexes come after the rows, so they are built once instead of being updated with each
    // insert. Their names are shared across a whole SQLite database, so the table name is part of
    // them, as in ix_kh_sj.
    for (const char* column : t.indexes)
        db.exec("CREATE INDEX " + quoted("ix_" + as + "_" + column) + " ON " + quoted(as) + " (" + quoted(column) + ")");
}

void writeUser(Database& db, const RegisteredUser& user, Rng rng) {
    const Table& yh = usersTable();
    // Zero rows: this only creates the table, and its copy of the generator is thrown away. The
    // row itself is written below.
    writeTable(db, yh, yh.name, 0, rng);
    db.prepareInsert(yh.name, yh.cols.size());
    sqlite3_stmt* s = db.insert();
    for (std::size_t i = 0; i < yh.cols.size(); ++i) bindValue(s, int(i + 1), yh.cols[i], rng, 1, 1);
    // Binding a position again replaces its value, so the random name and password give way to the
    // given ones. Letting bindValue run over all columns first keeps this function free of the
    // other columns' details.
    bindText(s, 2, user.name);
    bindText(s, 3, user.password);
    db.step();
}

// Which rows a database gets: a product folder's and its staging tables share one stream, a
// source database has another.
enum class Rows : std::uint64_t { Product = 1, Source = 2 };

Rng tableRng(const ProductFolderOptions& o, Rows rows, std::size_t table) {
    // The row family sits at bit 40, well above the table index, so the two can't overlap. Keys of
    // neighbouring tables differ in only a few bits; running the key through the generator once
    // spreads that before it becomes a seed.
    Rng mix(std::uint64_t(o.seed) * 0x100000001B3ull ^ (std::uint64_t(rows) << 40) ^ table);
    return Rng(mix.next());
}

// Chooses the names only. Together with Rows it lets two files hold equal rows under different
// naming.
enum class Names { Product, Staging };

void writeDatabase(const std::string& path, const ProductFolderOptions& o, Rows rows, Names names,
                   const RegisteredUser* user) {
    // Checked before the file is created, so a bad count leaves no database behind.
    if (o.rowsPerTable < 0) throw std::runtime_error("rows per table must not be negative");
    jet::createDatabase(path, o.password);
    Database db(path);
    // One transaction for the whole file spares a disk sync per statement. If anything throws
    // before the COMMIT, closing the connection rolls back the tables and rows, but the file
    // itself stays.
    db.exec("BEGIN");
    // The index used here lies past those of the product tables, so the user's row has its own
    // stream. Writing it or leaving it out doesn't change any other table.
    if (user) writeUser(db, *user, tableRng(o, rows, kSyncPairs.size()));
    const auto& tables = productTables();
    for (std::size_t k = 0; k < tables.size(); ++k) {
        // kSyncPairs must have an entry for each product table, in the same order.
        const std::string as = names == Names::Staging ? kSyncPairs[k].staging : kSyncPairs[k].product;
        writeTable(db, tables[k], as, o.rowsPerTable, tableRng(o, rows, k));
    }
    db.exec("COMMIT");
}

void createParent(const std::string& file) {
    const fs::path parent = fs::path(file).parent_path();
    // A bare file name has an empty parent, for which there is no directory to create.
    if (!parent.empty()) fs::create_directories(parent);
}

}  // namespace

void makeProductFolder(const std::string& folder, const ProductFolderOptions& options) {
    const fs::path root(folder);
    // An existing folder is accepted only when empty, so files already there are never mixed with
    // or replaced by generated ones. is_empty is asked only about a directory; for a plain file it
    // would test the size.
    if (fs::exists(root) && !(fs::is_directory(root) && fs::is_empty(root)))
        throw std::runtime_error("'" + folder + "' exists and is not an empty folder");
    fs::create_directories(root / "data");
    fs::create_directories(root / "back");
    {
        std::ofstream exe(root / "ostiv.exe", std::ios::binary);
        exe << "MZ stand-in for the application's main program\n";
        if (!exe) throw std::runtime_error("cannot write '" + (root / "ostiv.exe").string() + "'");
    }
    writeDatabase((root / "data" / "ostiv.mdb").string(), options, Rows::Product, Names::Product, &kProductUser);
    // Same options and row family as the line above, so table k gets identical rows in both files.
    // No user is passed, so this database has no yh table.
    writeDatabase((root / "data" / "db.mdb").string(), options, Rows::Product, Names::Staging, nullptr);
}

void makeSourceDatabase(const std::string& file, const ProductFolderOptions& options) {
    createParent(file);
    // The other row family gives different streams for the same seed, so this database doesn't
    // simply repeat a product folder made with equal options. The tables keep their product names.
    writeDatabase(file, options, Rows::Source, Names::Product, &kSourceUser);
}
