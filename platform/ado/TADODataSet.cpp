/*
 * Presents a query's result as one current row of text fields that moves forward only. Opening
 * runs the command text and loads the first row; each step raises row_ and runs the text again up
 * to that row. Positions therefore match only while the query keeps returning its rows in the same
 * order.
 */
#include "ado/Ado.h"
#include "ado/EngineCall.h"

#include "jet/Jet.h"

namespace {

QString text(const jet::Value& value)
{
    struct {
        QString operator()(jet::Null) const { return {}; }
        QString operator()(std::int64_t v) const { return QString::number(v); }
        // Fifteen significant digits hide binary rounding: 0.1 + 0.2 reads "0.3".
        QString operator()(double v) const { return QString::number(v, 'g', 15); }
        QString operator()(const std::string& v) const { return QString::fromStdString(v); }
        QString operator()(const jet::Blob& v) const
        {
            // Latin-1 maps each byte to one character, so the blob's length is kept.
            return QString::fromLatin1(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()));
        }
    } visitor;
    return std::visit(visitor, value);
}

}  // namespace

TADODataSet::TADODataSet(const QString& name) : Name(name) {}

TADODataSet::~TADODataSet() = default;

void TADODataSet::SetCommandText(const QString& text)
{
    if (active_)
        componentError(Name, QStringLiteral("Cannot perform this operation on an open dataset"));
    commandText_ = text;
}

bool TADODataSet::Active() const
{
    return active_;
}

void TADODataSet::SetActive(bool active)
{
    if (active == active_)
        return;
    if (!active) {
        fields_.clear();
        active_ = false;
        return;
    }
    if (!Connection)
        missingConnection(Name);
    row_ = 0;
    fields_.clear();
    // active_ is set only after this succeeds, so a failed open leaves the data set closed.
    loadRow();
    active_ = true;
}

void TADODataSet::loadRow()
{
    jet::Connection& engine = Connection->engine();
    engineCall([&] {
        std::unique_ptr<jet::Cursor> cursor = engine.query(commandText_.toStdString());
        // Skips the rows already passed: with row_ at 2, two are skipped and the third is read.
        for (long i = 0; i < row_ && !cursor->eof(); ++i)
            cursor->next();
        const std::vector<std::string>& columns = cursor->columns();
        if (fields_.size() != columns.size()) {  // on open; later rows keep the same fields
            fields_.clear();
            for (const std::string& column : columns) {
                fields_.push_back(std::make_unique<TField>());
                fields_.back()->FieldName = QString::fromStdString(column);
            }
        }
        for (std::size_t i = 0; i < columns.size(); ++i) {
            // Past the end the fields become null instead of keeping the last row's values.
            jet::Value v = cursor->eof() ? jet::Value(jet::Null{}) : cursor->value(i);
            fields_[i]->null_ = std::holds_alternative<jet::Null>(v);
            fields_[i]->value_ = text(v);
        }
        eof_ = cursor->eof();
    });  // the cursor goes here: no statement stays open
}

void TADODataSet::checkActive() const
{
    if (!active_)
        componentError(Name, QStringLiteral("Cannot perform this operation on a closed dataset"));
}

bool TADODataSet::IsEmpty() const
{
    checkActive();
    // Being at the end is not enough: after stepping past a single row, row_ is 1 and the result
    // still counts as not empty.
    return eof_ && row_ == 0;
}

bool TADODataSet::Eof() const
{
    checkActive();
    return eof_;
}

void TADODataSet::Next()
{
    checkActive();
    if (eof_)
        return;
    ++row_;
    loadRow();
}

TField* TADODataSet::FieldByName(const QString& name)
{
    // Of columns with equal names the first wins. The data set owns the field, and closing it
    // destroys the field.
    for (const auto& field : fields_)
        if (field->FieldName.compare(name, Qt::CaseInsensitive) == 0)
            return field.get();
    componentError(Name, QStringLiteral("Field '") + name + QStringLiteral("' not found"));
}
