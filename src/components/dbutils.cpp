/*
 * Finds the first record of a data source whose key fields hold the given values and leaves the
 * cursor on it; after a miss, the cursor goes back to where it was. DataSetLocateThrough tests the
 * current record first. It then walks from the first record, with the source's controls turned off
 * by a ControlsOff guard. Each record test goes through recordMatches, which calls FieldMatches
 * once per key field. Text fields compare as byte strings, optionally cut to the key's length in
 * characters and optionally case-blind; other fields compare by value kind.
 */
#include "components/dbutils.h"

#include "shared/big5.h"
#include "shared/textorder.h"

#include <QStringList>

namespace r56::dbutils {

namespace {

// Enables the controls again however the walk ends.
class ControlsOff
{
public:
    // Turns the controls off on construction and back on in the destructor, so an exception from
    // First or Next still turns them on. Copying is deleted so each disable is paired with exactly
    // one enable.
    explicit ControlsOff(TLocateSource &ds) : m_ds(ds) { m_ds.DisableControls(); }
    ~ControlsOff() { m_ds.EnableControls(); }
    ControlsOff(const ControlsOff &) = delete;
    ControlsOff &operator=(const ControlsOff &) = delete;

private:
    TLocateSource &m_ds;
};

// A null matches only a null. An Int or Boolean field against a Real key compares as doubles, so a
// field of 3 matches a key of 3.0. Every other kind converts both sides the same way.
bool sameValue(const MemValue &field, const MemValue &key)
{
    if (field.isNull() || key.isNull())
        return field.isNull() && key.isNull();
    switch (field.kind()) {
    case MemValue::Int:
    case MemValue::Boolean:
        return key.kind() == MemValue::Real ? double(field.toInt64()) == key.toDouble()
                                            : field.toInt64() == key.toInt64();
    case MemValue::Money:
        return field.toCurrency() == key.toCurrency();
    case MemValue::Real:
        return field.toDouble() == key.toDouble();
    case MemValue::Bytes:
        return field.toBytes() == key.toBytes();
    case MemValue::Null:
        break;
    }
    return false;
}

// With no key fields the loop never runs and every record matches, so the current one is returned.
// When there are fewer values than fields, the extra fields are compared against a
// default-constructed MemValue. The loop stops at the first field that differs.
bool recordMatches(const TLocateSource &ds, const QList<int> &fields, const QList<MemValue> &values,
                   TLocateOptions options)
{
    if (fields.size() == 1)
        return FieldMatches(ds, fields.front(), values.value(0), options);
    bool all = true;
    for (qsizetype i = 0; all && i < fields.size(); ++i)
        all = FieldMatches(ds, fields[i], values.value(i), options);
    return all;
}

} // namespace

// For a partial key, the key's characters are counted and the field text is cut after that many
// characters. For example, a key of one two-byte character plus one single-byte character counts
// 2, so the text keeps exactly its first two characters, however many bytes they take.
bool FieldMatches(const TLocateSource &ds, int field, const MemValue &key, TLocateOptions options)
{
    const MemValue v = ds.FieldValue(field);
    if (!ds.FieldIsText(field))
        return sameValue(v, key);
    // Characters, not bytes: a partial key never cuts a Chinese character.
    QByteArray text = v.toBytes();
    const QByteArray want = key.toBytes();
    if (options & loPartialKey) {
        qsizetype chars = 0;
        for (qsizetype i = 0; i < want.size(); i += big5::charLength(want, i))
            ++chars;
        qsizetype cut = 0;
        for (; cut < text.size() && chars > 0; --chars)
            cut += big5::charLength(text, cut);
        text.truncate(cut);
    }
    // Equal as the tables' order of texts has it, with or without its case.
    return (options & loCaseInsensitive) ? textorder::equalCaseBlind(text, want) : text == want;
}

bool DataSetLocateThrough(TLocateSource &ds, const QString &keyFields, const QList<MemValue> &keyValues,
                          TLocateOptions options)
{
    // An empty source (both Bof and Eof) is a miss, and the cursor is not moved.
    ds.CheckBrowseMode();
    if (ds.Bof() && ds.Eof())
        return false;
    QList<int> fields;
    // Names are separated by ';', trimmed, and empty names are dropped, so "Id; ;Name" gives two
    // field indices.
    for (const QString &name : keyFields.split(u';', Qt::SkipEmptyParts)) {
        const QString n = name.trimmed();
        if (!n.isEmpty())
            fields.append(ds.FieldIndex(n));
    }
    // A hit on the current record returns at once, with no walk, no bookmark and no flicker.
    if (recordMatches(ds, fields, keyValues, options))
        return true;

    // The bookmark is taken before the walk so that a miss or a failure can return the cursor to
    // this record.
    const std::int32_t saved = ds.Bookmark();
    ControlsOff off(ds);
    bool found = false;
    try {
        for (ds.First(); !ds.Eof(); ds.Next()) {
            if (recordMatches(ds, fields, keyValues, options)) {
                found = true;
                break;
            }
        }
    } catch (...) {
        // Restores the position and then rethrows; the guard's destructor turns the controls back
        // on as the stack unwinds.
        if (ds.BookmarkValid(saved))
            ds.GotoBookmark(saved);
        throw;
    }
    // On a hit the cursor stays on the matching record.
    if (!found && ds.BookmarkValid(saved))
        ds.GotoBookmark(saved);
    return found;
}

} // namespace r56::dbutils
