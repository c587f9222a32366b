/*
 * Builds the strings the form works with: folder, connection string, table copy statements and
 * backup name. The form sets AppDir and LoginFailures at creation, and its handlers build file
 * paths from the first and count failures in the second. A run walks SyncTables in order and
 * passes each pair to PairStatements, whose statements the form divides between its two
 * connections.
 */
#include "Unit1.h"

#include "jet/Jet.h"

QString AppDir;
std::int32_t LoginFailures = 0;

QString ExecutableFolder(const QString& path)
{
    const qsizetype i = path.lastIndexOf(QLatin1Char('/'));
    if (i < 0)
        return QString();
    // Keep the separator of the root ("/") and of a run of separators at the start ("//").
    if (i > 0 && path.at(i - 1) != QLatin1Char('/'))
        return path.left(i);
    // For "//dbsync" i is 1 and the character before it is a separator too, so both are kept.
    return path.left(i + 1);
}

QString DatabasePassword()
{
    if (qEnvironmentVariableIsSet("OSTIV_DB_PASSWORD"))
        return qEnvironmentVariable("OSTIV_DB_PASSWORD");
    return QStringLiteral("qodratvhl4829");
}

QString BuildConnectionString(const QString& path)
{
    QString result;
    if (path.isEmpty())
        return result;
    // A value with ";" or a quote would otherwise add or change keywords of the connection string.
    auto value = [](const QString& text) {
        return QString::fromStdString(jet::ConnectionString::quoteValue(text.toStdString()));
    };
    result = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Persist Security Info=False;Data Source=") + value(path)
           + QStringLiteral(";User ID=Admin;Jet OLEDB:Database Password=") + value(DatabasePassword());
    return result;
}

// The size must match the rows: a missing row would leave null names for PairStatements. Staging
// names are distinct, so no pair overwrites the staged table of another.
const std::array<TablePair, 34> SyncTables = {{
    {"cgd", "cgdz"},
    {"cgdx", "cgdx"},
    {"cp", "cp"},
    {"lb", "lb"},
    {"xl", "xl"},
    {"jrjcx", "jrjcx"},
    {"jrjcxh", "jrjcxh"},
    {"jrjcz", "jrjcz"},
    {"jrjczh", "jrjczh"},
    {"khall", "kh"},
    {"mdgl", "mdgl"},
    {"sk", "sk"},
    {"tx", "tx"},
    {"xsdx", "xsdx"},
    {"xsdz", "xsdz"},
    {"yjcxsr", "yjcxsr"},
    {"yjcxsryh", "yjcxsryh"},
    {"yjcxsrtlbm", "yjcxsrtlbm"},
    {"yjcxsrtlbmyh", "yjcxsrtlbmyh"},
    {"yybf", "yybf"},
    {"bfgk", "bfgk"},
    {"hypx", "hypx"},
    {"zxhypx", "zxhypx"},
    {"jtcy", "jtcy"},
    {"khcyzb", "khcyzb"},
    {"khgj", "khgj"},
    {"khjt", "khjt"},
    {"khmbgh", "khmbgh"},
    {"todayrt", "todayrt"},
    {"txjhrw", "txjhrw"},
    {"txjtjh", "txjtjh"},
    {"xglx", "xglx"},
    {"yhqx", "yhqx"},
    {"zwzc", "zwzc"},
}};

// The first two run on the source connection and the last two on the product's. Each drop comes
// before its copy because "select into" fails on an existing table. For {"khall", "kh"},
// back\ostiv.kh goes to data\db.khall and from there to data\ostiv.kh.
std::array<QString, 4> PairStatements(const TablePair& pair)
{
    const QString s = QLatin1String(pair.staging);
    const QString t = QLatin1String(pair.product);
    return {
        QStringLiteral("drop table data\\db.") + s,
        QStringLiteral("select * into data\\db.") + s + QStringLiteral("  from  back\\ostiv.") + t,
        QStringLiteral("drop table data\\ostiv.") + t,
        QStringLiteral("select * into data\\ostiv.") + t + QStringLiteral("  from  data\\db.") + s,
    };
}

// For example, "2024/05/01" becomes "2024-05-01"; a slash left in would be taken as a folder in
// the backup's path.
QString BackupDateText(const QString& shortDate)
{
    QString text = shortDate;
    for (const QChar c : {QLatin1Char('/'), QLatin1Char('\\'), QLatin1Char(':')})
        text.replace(c, QLatin1Char('-'));
    return text;
}

QIcon MainIcon()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64})
        icon.addFile(QStringLiteral(":/icons/mainicon-%1.png").arg(size), QSize(size, size));
    return icon;
}
