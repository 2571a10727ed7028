/*
 * Turns a YAML plan file into a Plan or a single PlanRefusal. parsePlan loads every document, and
 * a Reader walks the one plan from the top: the plan, then its steps, each step's action, and
 * within those the expectations and file values. The first fault throws a Refused that parsePlan
 * catches, so the result holds either a plan or a refusal, never both. Every refusal records the
 * file place of the node at fault, with columns counted in characters. Configuration files named
 * by write and compare are read through the caller's ConfigReader during parsing, and their values
 * are checked as a write would send them.
 */
#include "plan_file.h"

#include "items.h"
#include "name_table.h"
#include "quantities.h"
#include "status.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace qmx {

// The names are indexed by the variant's alternative index, so their order must follow
// PlanAction's: check, write, compare, measure, command, wait_for, prompt, pause. The
// static_assert catches a difference in count, not a reordering.
QString actionName(const PlanAction &action) {
    static const char *const names[] = {"check",   "write",    "compare", "measure",
                                        "command", "wait_for", "prompt",  "pause"};
    static_assert(std::size(names) == std::variant_size_v<PlanAction>);
    return QLatin1String(names[action.index()]);
}

namespace {
// The output name of each fault, looked up by planFaultName through nameOf; the declared size
// counts the 31 pairs listed.
constexpr std::array<std::pair<PlanFault, const char *>, 31> FaultNames{{
    {PlanFault::Unreadable, "unreadable"},
    {PlanFault::TooLarge, "too_large"},
    {PlanFault::NotYaml, "not_yaml"},
    {PlanFault::SeveralPlans, "several_plans"},
    {PlanFault::WrongKind, "wrong_kind"},
    {PlanFault::UnknownKey, "unknown_key"},
    {PlanFault::DuplicateKey, "duplicate_key"},
    {PlanFault::MissingKey, "missing_key"},
    {PlanFault::EmptyText, "empty_text"},
    {PlanFault::NoSteps, "no_steps"},
    {PlanFault::TooManySteps, "too_many_steps"},
    {PlanFault::NoAction, "no_action"},
    {PlanFault::TwoActions, "two_actions"},
    {PlanFault::WithoutItsAction, "without_its_action"},
    {PlanFault::UnknownQuantity, "unknown_quantity"},
    {PlanFault::NotMeasurable, "not_measurable"},
    {PlanFault::WordForNumber, "word_for_number"},
    {PlanFault::UnknownWord, "unknown_word"},
    {PlanFault::NothingExpected, "nothing_expected"},
    {PlanFault::NoBound, "no_bound"},
    {PlanFault::ListNotTwo, "list_not_two"},
    {PlanFault::MinAboveMax, "min_above_max"},
    {PlanFault::BadMarginal, "bad_marginal"},
    {PlanFault::OutOfRange, "out_of_range"},
    {PlanFault::UnknownCommand, "unknown_command"},
    {PlanFault::UnknownItem, "unknown_item"},
    {PlanFault::CorrectionItem, "correction_item"},
    {PlanFault::ItemTwice, "item_twice"},
    {PlanFault::ValueRefused, "value_refused"},
    {PlanFault::FileRefused, "file_refused"},
    {PlanFault::FileValueRefused, "file_value_refused"},
}};
} // namespace

QString planFaultName(PlanFault f) {
    return nameOf(FaultNames, f);
}

namespace {

// The first fault found refuses the plan: thrown from where it is seen, caught once.
struct Refused {
    // The refusal exactly as parsePlan returns it; wrapping it keeps it apart from the YAML
    // exceptions caught next to it.
    PlanRefusal refusal;
};

// The action keys a step may carry, in the same order as actionName's names; actionWords turns
// them into the allowed words of refusals and the test for action keys.
constexpr const char *Actions[] = {"check",   "write",    "compare", "measure",
                                   "command", "wait_for", "prompt",  "pause"};

QStringList words(std::initializer_list<const char *> list) {
    QStringList out;
    for (const char *w : list)
        out << QLatin1String(w);
    return out;
}

QStringList actionWords() {
    QStringList out;
    for (const char *a : Actions)
        out << QLatin1String(a);
    return out;
}

// Lower-case hex, the form Plan::sha256 and PlanValues::sha256 hold.
QString sha256Hex(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The software version as the monitor writes it, from "1.2", "1" or "1.20"; nullopt for anything
// the status reply's byte cannot carry.
std::optional<QString> versionWord(const QString &given) {
    // One to three digits, then optionally a point, one digit and any number of zeros: "1.20" has
    // tenths 12 and becomes "1.2", "7" becomes "7.0", and "1.25" does not match.
    static const QRegularExpression shape(QStringLiteral("^([0-9]{1,3})(?:\\.([0-9])0*)?$"));
    const auto m = shape.match(given.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const int tenths = m.captured(1).toInt() * 10 + (m.hasCaptured(2) ? m.captured(2).toInt() : 0);
    // The status byte holds tenths, so 25.5 (255) is the largest version; "25.6" gives 256 and is
    // refused.
    if (tenths > 255)
        return std::nullopt;
    return QString::number(tenths / 10.0, 'f', 1);
}

class Reader {
public:
    Reader(const QByteArray &bytes, const QString &path, const ConfigReader &readConfig)
        : m_bytes(bytes), m_path(path), m_readConfig(readConfig),
          m_folder(QFileInfo(path).absoluteDir()) {
        m_lineStarts.push_back(0);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            if (bytes[i] == '\n')
                m_lineStarts.push_back(i + 1);
    }

    // The top-level mapping takes only name, version and steps; both texts must be non-empty, and
    // there must be one to MostSteps steps, read in file order.
    Plan plan(const YAML::Node &root) {
        Plan p;
        p.file = QFileInfo(m_path).absoluteFilePath();
        p.sha256 = sha256Hex(m_bytes);
        if (!root.IsMap())
            throw Refused{kind(root, QString(), PlanValueKind::Mapping)};
        const Pairs top = pairs(root, QString(), words({"name", "version", "steps"}));
        p.name = text(required(top, root, "name"), QStringLiteral("name"), true);
        p.version = text(required(top, root, "version"), QStringLiteral("version"), true);
        const YAML::Node steps = required(top, root, "steps");
        if (!steps.IsSequence())
            throw Refused{kind(steps, QStringLiteral("steps"), PlanValueKind::List)};
        if (steps.size() == 0)
            throw Refused{at(steps, PlanFault::NoSteps, QStringLiteral("steps"))};
        if (steps.size() > std::size_t(MostSteps))
            throw Refused{at(steps, PlanFault::TooManySteps, QStringLiteral("steps"))};
        for (const YAML::Node &s : steps)
            p.steps.push_back(step(s));
        return p;
    }

private:
    using Pairs = std::vector<std::pair<YAML::Node, YAML::Node>>;

    PlanPlace place(const YAML::Mark &m) const {
        PlanPlace out{m_path, 1, 1};
        if (m.is_null() || m.line < 0)
            return out;
        out.line = m.line + 1;
        // yaml-cpp counts bytes; an editor shows characters.
        const std::size_t line = std::size_t(m.line);
        // A mark beyond the last recorded line start falls back to the start of the file.
        const qsizetype start = line < m_lineStarts.size() ? m_lineStarts[line] : 0;
        const QByteArray before = m_bytes.mid(start, std::max(0, m.column));
        out.column = int(QString::fromUtf8(before).size()) + 1;
        return out;
    }

    PlanRefusal at(const YAML::Node &n, PlanFault f, const QString &key = {}) const {
        PlanRefusal r;
        r.place = place(n.Mark());
        r.fault = f;
        r.key = key;
        return r;
    }

    // A WrongKind refusal that also says what kind of value was wanted.
    PlanRefusal kind(const YAML::Node &n, const QString &key, PlanValueKind expected) const {
        PlanRefusal r = at(n, PlanFault::WrongKind, key);
        r.expected = expected;
        return r;
    }

    // Empty for a key that is a list or mapping; pairs refuses such a key right after calling
    // this.
    static QString keyOf(const YAML::Node &k) {
        return k.IsScalar() ? QString::fromStdString(k.Scalar()) : QString();
    }

    // A mapping's pairs in file order; a key that is not a word, not among `allowed` (when any
    // are given) or given twice refuses the plan.
    Pairs pairs(const YAML::Node &map, const QString &key, const QStringList &allowed) const {
        if (!map.IsMap())
            throw Refused{kind(map, key, PlanValueKind::Mapping)};
        Pairs out;
        std::set<QString> seen;
        for (auto it = map.begin(); it != map.end(); ++it) {
            const YAML::Node k = it->first;
            const QString name = keyOf(k);
            if (!k.IsScalar())
                throw Refused{kind(k, key, PlanValueKind::Text)};
            // With an empty allowed list any word is taken as a key, as expectations and set need,
            // and the key is checked later by its caller.
            if (!allowed.isEmpty() && !allowed.contains(name)) {
                PlanRefusal r = at(k, PlanFault::UnknownKey, name);
                r.allowed = allowed;
                throw Refused{r};
            }
            // seen holds the names given so far; inserting a name a second time fails, and the
            // plan is refused at the repeated key.
            if (!seen.insert(name).second)
                throw Refused{at(k, PlanFault::DuplicateKey, name)};
            out.emplace_back(k, it->second);
        }
        return out;
    }

    // find gives the value under a key and findKey gives the key node itself, so a refusal about a
    // key can point at the key rather than at its value. Both compare the exact scalar text.
    static std::optional<YAML::Node> find(const Pairs &p, const char *key) {
        for (const auto &[k, v] : p)
            if (k.Scalar() == key)
                return v;
        return std::nullopt;
    }
    static std::optional<YAML::Node> findKey(const Pairs &p, const char *key) {
        for (const auto &[k, v] : p)
            if (k.Scalar() == key)
                return k;
        return std::nullopt;
    }

    // A missing key is reported at the mapping that lacks it, since the key has no node of its
    // own.
    YAML::Node required(const Pairs &p, const YAML::Node &map, const char *key) const {
        if (auto v = find(p, key))
            return *v;
        throw Refused{at(map, PlanFault::MissingKey, QLatin1String(key))};
    }

    // nonEmpty refuses text that is only whitespace, but the text returned keeps its spaces.
    QString text(const YAML::Node &n, const QString &key, bool nonEmpty) const {
        if (!n.IsScalar())
            throw Refused{kind(n, key, PlanValueKind::Text)};
        QString t = QString::fromStdString(n.Scalar());
        if (nonEmpty && t.trimmed().isEmpty())
            throw Refused{at(n, PlanFault::EmptyText, key)};
        return t;
    }

    // A plain number: written as one, not quoted as a text.
    static std::optional<double> plainNumber(const YAML::Node &n) {
        // yaml-cpp tags a plain scalar "?" and a quoted one "!", so a 5 in quotes is not a number.
        // A result that is not finite is refused as not a number.
        if (!n.IsScalar() || n.Tag() != "?")
            return std::nullopt;
        bool ok = false;
        const double v = QString::fromStdString(n.Scalar()).trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v))
            return std::nullopt;
        return v;
    }

    double number(const YAML::Node &n, const QString &key) const {
        if (const auto v = plainNumber(n))
            return *v;
        throw Refused{kind(n, key, PlanValueKind::Number)};
    }

    long long wholeNumber(const YAML::Node &n, const QString &key) const {
        const auto v = plainNumber(n);
        // Beyond what any item or count takes, the exact number does not matter: it is refused.
        constexpr double far = 1e15;
        if (!v || std::floor(*v) != *v || std::abs(*v) > far)
            throw Refused{kind(n, key, PlanValueKind::WholeNumber)};
        return static_cast<long long>(*v);
    }

    bool boolean(const YAML::Node &n, const QString &key) const {
        bool b = false;
        // Only an unquoted word that yaml-cpp decodes as a boolean, such as true or false, is
        // taken; a quoted "true" is refused.
        if (!n.IsScalar() || n.Tag() != "?" || !YAML::convert<bool>::decode(n, b))
            throw Refused{kind(n, key, PlanValueKind::Boolean)};
        return b;
    }

    // The refusal names the allowed range and keeps the value's text as written in detail.
    PlanRefusal range(const YAML::Node &n, const QString &key, double lo, double hi) const {
        PlanRefusal r = at(n, PlanFault::OutOfRange, key);
        r.low = lo;
        r.high = hi;
        r.detail = QString::fromStdString(n.Scalar());
        return r;
    }

    // Seconds as the plan gives them, as milliseconds: more than nothing and at most an hour.
    int milliseconds(const YAML::Node &n, const QString &key) const {
        const double seconds = number(n, key);
        // The value is rounded to whole milliseconds before the range check: 0.0004 s gives 0 ms
        // and is refused, and 3600 s gives 3600000 ms, the longest wait allowed.
        const double ms = std::round(seconds * 1000);
        if (ms < 1 || ms > LongestWaitMs)
            throw Refused{range(n, key, 0.001, LongestWaitMs / 1000.0)};
        return int(ms);
    }

    // One quantity's expectation: a word for a word quantity; a number (exactly that), [min, max]
    // or {min, max, marginal} for a number quantity.
    Expectation expectation(const YAML::Node &key, const YAML::Node &value, bool measured) const {
        Expectation e;
        e.quantity = keyOf(key);
        e.place = place(key.Mark());
        // An unknown quantity is refused with the full list of known quantities as the allowed
        // words.
        if (!planQuantities().contains(e.quantity)) {
            PlanRefusal r = at(key, PlanFault::UnknownQuantity, e.quantity);
            r.allowed = planQuantities();
            throw Refused{r};
        }
        // A word quantity has no median, so measure refuses it; a check or wait_for takes the word
        // as wordOf checks it.
        if (isWordQuantity(e.quantity)) {
            if (measured)
                throw Refused{at(key, PlanFault::NotMeasurable, e.quantity)};
            e.word = wordOf(value, e.quantity);
            return e;
        }
        if (value.IsScalar()) {
            const auto v = plainNumber(value);
            if (!v) {
                PlanRefusal r = at(value, PlanFault::WordForNumber, e.quantity);
                r.detail = QString::fromStdString(value.Scalar());
                throw Refused{r};
            }
            // A single number sets both bounds to itself, so only that exact value lies within.
            e.limits.min = e.limits.max = *v;
        } else if (value.IsSequence()) {
            // A list gives min and then max; a list with any count but two is refused.
            if (value.size() != 2)
                throw Refused{at(value, PlanFault::ListNotTwo, e.quantity)};
            e.limits.min = number(value[0], e.quantity);
            e.limits.max = number(value[1], e.quantity);
        } else if (value.IsMap()) {
            // The mapping's keys may come in any order, and each value must be a plain number; a
            // negative marginal is refused once it has been read.
            for (const auto &[k, v] : pairs(value, e.quantity, words({"min", "max", "marginal"}))) {
                const std::string &name = k.Scalar();
                const double x = number(v, QString::fromStdString(name));
                if (name == "min")
                    e.limits.min = x;
                else if (name == "max")
                    e.limits.max = x;
                else
                    e.limits.marginal = x;
                if (name == "marginal" && x < 0) {
                    PlanRefusal r = at(v, PlanFault::BadMarginal, e.quantity);
                    r.low = x;
                    throw Refused{r};
                }
            }
            // A mapping with only a marginal gives no bound to judge by.
            if (!e.limits.min && !e.limits.max)
                throw Refused{at(value, PlanFault::NoBound, e.quantity)};
        } else {
            throw Refused{kind(value, e.quantity, PlanValueKind::Expectation)};
        }
        const Limits &l = e.limits;
        // This holds for all three forms; a list such as [5, 3] is refused here, with both values
        // kept in the refusal.
        if (l.min && l.max && *l.min > *l.max) {
            PlanRefusal r = at(value, PlanFault::MinAboveMax, e.quantity);
            r.low = *l.min;
            r.high = *l.max;
            throw Refused{r};
        }
        // A marginal band on both sides that meets in the middle leaves no value to pass.
        if (l.min && l.max && l.marginal > 0 && 2 * l.marginal >= *l.max - *l.min) {
            PlanRefusal r = at(value, PlanFault::BadMarginal, e.quantity);
            r.low = l.marginal;
            throw Refused{r};
        }
        return e;
    }

    // The version is brought to one form through versionWord. A status word must match one of its
    // field's words exactly, case included, and the refusal lists every word that field takes.
    QString wordOf(const YAML::Node &value, const QString &quantity) const {
        if (!value.IsScalar())
            throw Refused{kind(value, quantity, PlanValueKind::Text)};
        const QString given = QString::fromStdString(value.Scalar());
        PlanRefusal unknown = at(value, PlanFault::UnknownWord, quantity);
        unknown.detail = given;
        if (quantity == u"version") {
            if (const auto v = versionWord(given))
                return *v;
            throw Refused{unknown};
        }
        const auto keys = statusFieldKeys();
        const auto values = statusFieldValues();
        // statusFieldKeys and statusFieldValues run in parallel: the words of key i are values[i].
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (QLatin1String(keys[i].data(), qsizetype(keys[i].size())) != quantity)
                continue;
            for (std::string_view w : values[i]) {
                QString word = QString::fromLatin1(w.data(), qsizetype(w.size()));
                unknown.allowed << word;
                if (word == given)
                    return word;
            }
        }
        throw Refused{unknown};
    }

    std::vector<Expectation> expectations(const YAML::Node &map, const QString &key,
                                          bool measured) const {
        std::vector<Expectation> out;
        // Any key is taken here and then checked as a quantity by expectation; a mapping with no
        // keys expects nothing and is refused.
        for (const auto &[k, v] : pairs(map, key, {}))
            out.push_back(expectation(k, v, measured));
        if (out.empty())
            throw Refused{at(map, PlanFault::NothingExpected, key)};
        return out;
    }

    // `set`: items by number or key, each with a whole number it can take.
    std::vector<std::pair<std::uint8_t, YAML::Node>> setItems(const YAML::Node &map) const {
        std::vector<std::pair<std::uint8_t, YAML::Node>> out;
        for (const auto &[k, v] : pairs(map, QStringLiteral("set"), {})) {
            const QString name = keyOf(k);
            bool isNumber = false;
            const int number = name.toInt(&isNumber);
            // A key that reads as a whole number names the item by number, and only 0 to 255 is
            // looked up, so anything beyond is unknown; any other key is looked up by its name.
            const ItemInfo *info =
                isNumber ? (number >= 0 && number <= 255 ? findItem(std::uint8_t(number)) : nullptr)
                         : findItemByKey(k.Scalar());
            PlanRefusal r = at(k, PlanFault::UnknownItem, QStringLiteral("set"));
            r.detail = name;
            const auto &params = parameterItems();
            // A correction item is refused with its own fault; an item that is found but is not
            // among the parameter items a write sends is treated as unknown.
            if (info && isCorrection(info->item))
                r.fault = PlanFault::CorrectionItem;
            else if (info && std::find(params.begin(), params.end(), info->item) == params.end())
                info = nullptr;
            if (!info || r.fault == PlanFault::CorrectionItem)
                throw Refused{r};
            // An item given twice is refused at the second, even when it is named once by number
            // and once by key.
            if (std::any_of(out.begin(), out.end(),
                            [info](const auto &given) { return given.first == info->item; })) {
                r.fault = PlanFault::ItemTwice;
                throw Refused{r};
            }
            out.emplace_back(info->item, v);
        }
        return out;
    }

    // What a write or comparison of `fileNode`'s file sends or expects, with `set` on top.
    PlanValues values(const YAML::Node &fileNode, const QString &key,
                      const std::optional<YAML::Node> &set) const {
        const QString given = text(fileNode, key, true);
        PlanValues out;
        // The file name is resolved against the plan file's folder, so a relative name follows the
        // plan rather than the working directory.
        out.file = QDir::cleanPath(m_folder.absoluteFilePath(given));
        // The configuration is read during parsing; a refusal keeps the reader's whole answer in
        // fileLoad.
        const ConfigFileLoad load = m_readConfig(out.file);
        if (!load.values) {
            PlanRefusal r = at(fileNode, PlanFault::FileRefused, key);
            r.path = out.file;
            r.fileLoad = load;
            throw Refused{r};
        }
        // The hash is taken of the bytes the reader returned, so the plan records the file's
        // content as it was checked.
        out.sha256 = sha256Hex(load.bytes);
        ControllerValues config = *load.values;
        std::map<std::uint8_t, YAML::Node> setNodes;
        if (set) {
            for (const auto &[item, node] : setItems(*set)) {
                // A set value is clamped to int before takeNumber checks the item's range, so a
                // huge number is still refused by range rather than wrapping round.
                config.items[item] = int(std::clamp<long long>(
                    wholeNumber(node, QStringLiteral("set")), std::numeric_limits<int>::min(),
                    std::numeric_limits<int>::max()));
                setNodes.emplace(item, node);
            }
        }
        // Every parameter item is checked as a write would take it, in parameterItems order. The
        // first value out of range refuses the plan, pointed at its set value when set gave it and
        // otherwise at the file key.
        for (std::uint8_t item : parameterItems()) {
            const std::optional<int> value = config.at(item);
            if (!value)
                continue; // items 1 and 3 not set: sent as the controller holds them
            const TakenValue v = takeNumber(item, *value);
            if (v.value) {
                out.items.emplace_back(item, *v.value);
                continue;
            }
            const auto fromSet = setNodes.find(item);
            PlanRefusal r =
                fromSet != setNodes.end()
                    ? at(fromSet->second, PlanFault::ValueRefused, QStringLiteral("set"))
                    : at(fileNode, PlanFault::FileValueRefused, key);
            r.path = out.file;
            r.value = v.refusal;
            throw Refused{r};
        }
        return out;
    }

    PlanStep step(const YAML::Node &s) const {
        if (!s.IsMap())
            throw Refused{kind(s, QStringLiteral("steps"), PlanValueKind::Mapping)};
        // A step may take its name, continue_on_fail, the companion keys set and within, and any
        // action key; which companion fits which action is checked once the action is known.
        QStringList allowed = words({"name", "continue_on_fail", "set", "within"});
        allowed << actionWords();
        const Pairs p = pairs(s, QString(), allowed);
        PlanStep out;
        out.place = place(s.Mark());
        out.name = text(required(p, s, "name"), QStringLiteral("name"), true);
        if (const auto c = find(p, "continue_on_fail"))
            out.continueOnFail = boolean(*c, QStringLiteral("continue_on_fail"));

        // The actions in file order; a command takes a wait_for with it.
        const bool withCommand = find(p, "command").has_value();
        std::vector<std::pair<YAML::Node, YAML::Node>> actions;
        for (const auto &[k, v] : p)
            if (actionWords().contains(keyOf(k)) && !(withCommand && k.Scalar() == "wait_for"))
                actions.emplace_back(k, v);
        if (actions.empty()) {
            PlanRefusal r = at(s, PlanFault::NoAction);
            r.allowed = actionWords();
            throw Refused{r};
        }
        // The second action in file order is reported, with the first one kept in detail.
        if (actions.size() > 1) {
            PlanRefusal r = at(actions[1].first, PlanFault::TwoActions, keyOf(actions[1].first));
            r.detail = keyOf(actions[0].first);
            throw Refused{r};
        }
        const std::string action = actions[0].first.Scalar();
        const YAML::Node &value = actions[0].second;
        // waits is true for a wait_for step and for a command that takes a wait_for; only these
        // steps and prompt may carry within.
        const bool waits = action == "wait_for" || (action == "command" && find(p, "wait_for"));
        companion(p, "set", action == "write" || action == "compare", words({"write", "compare"}));
        companion(p, "within", waits || action == "prompt", words({"wait_for", "prompt"}));
        const auto within = find(p, "within");
        // Shared by a wait_for step and a command's wait_for: within is required for both, and its
        // absence is reported at the wait_for key.
        const auto waitFor = [&](const YAML::Node &expect) {
            WaitForAction w;
            w.expect = expectations(expect, QStringLiteral("wait_for"), false);
            if (!within)
                throw Refused{
                    at(*findKey(p, "wait_for"), PlanFault::MissingKey, QStringLiteral("within"))};
            w.withinMs = milliseconds(*within, QStringLiteral("within"));
            return w;
        };

        if (action == "check") {
            out.action = CheckAction{expectations(value, QStringLiteral("check"), false)};
        } else if (action == "write") {
            // set reaches values only through write and compare; companion has already refused it
            // on any other action.
            out.action = WriteAction{values(value, QStringLiteral("write"), find(p, "set"))};
        } else if (action == "compare") {
            out.action = CompareAction{values(value, QStringLiteral("compare"), find(p, "set"))};
        } else if (action == "measure") {
            out.action = measure(value);
        } else if (action == "command") {
            CommandAction c;
            const QString word = text(value, QStringLiteral("command"), true);
            const auto command = commandFromWord(word.toStdString());
            // The refusal keeps the word as written and lists the four command words.
            if (!command) {
                PlanRefusal r = at(value, PlanFault::UnknownCommand, QStringLiteral("command"));
                r.detail = word;
                r.allowed = words({"close1", "close2", "auto", "manual"});
                throw Refused{r};
            }
            c.command = *command;
            if (const auto w = find(p, "wait_for"))
                c.waitFor = waitFor(*w);
            out.action = c;
        } else if (action == "wait_for") {
            out.action = waitFor(value);
        } else if (action == "prompt") {
            PromptAction q;
            q.question = text(value, QStringLiteral("prompt"), true);
            // A prompt without within waits DefaultPromptWithinMs, which is 300000 ms, five
            // minutes.
            q.withinMs =
                within ? milliseconds(*within, QStringLiteral("within")) : DefaultPromptWithinMs;
            out.action = q;
        } else {
            // Any other action here can only be pause, since pairs allowed no other key; its value
            // is a length in seconds, checked like every wait.
            out.action = PauseAction{milliseconds(value, QStringLiteral("pause"))};
        }
        return out;
    }

    // A key that goes only with some actions.
    void companion(const Pairs &p, const char *key, bool fits, const QStringList &with) const {
        const auto k = findKey(p, key);
        // Nothing is refused when the key is absent or its action fits it; otherwise the refusal
        // points at the key and lists the actions it belongs with.
        if (!k || fits)
            return;
        PlanRefusal r = at(*k, PlanFault::WithoutItsAction, QLatin1String(key));
        r.allowed = with;
        throw Refused{r};
    }

    MeasureAction measure(const YAML::Node &value) const {
        const QString key = QStringLiteral("measure");
        const Pairs p = pairs(value, key, words({"samples", "limits"}));
        MeasureAction m;
        // samples defaults to 1 when it is not given; when given, it must be a whole number from 1
        // to MostSamples.
        if (const auto samples = find(p, "samples")) {
            const long long n = wholeNumber(*samples, QStringLiteral("samples"));
            if (n < 1 || n > MostSamples)
                throw Refused{range(*samples, QStringLiteral("samples"), 1, MostSamples)};
            m.samples = int(n);
        }
        // measure's limits are read as measured expectations, so any word quantity is refused
        // there.
        m.limits = expectations(required(p, value, "limits"), QStringLiteral("limits"), true);
        return m;
    }

    QByteArray m_bytes;
    QString m_path;
    // A reference to the caller's reader, so the Reader must not outlive the ConfigReader it was
    // given; within parsePlan it does not.
    const ConfigReader &m_readConfig;
    QDir m_folder;
    std::vector<qsizetype> m_lineStarts;
};

// A refusal about the file as a whole: line and column 0 stand outside PlanPlace's count from 1,
// since there is no position within the file.
PlanRefusal fileRefusal(const QString &path, PlanFault fault) {
    PlanRefusal r;
    r.place = {path, 0, 0};
    r.fault = fault;
    r.path = path;
    return r;
}

} // namespace

PlanLoad parsePlan(const QByteArray &bytes, const QString &path, const ConfigReader &readConfig) {
    PlanLoad out;
    try {
        // Every document is loaded so that a second one can be found; a YAML syntax error throws
        // YAML::Exception, which is caught below.
        const std::vector<YAML::Node> documents = YAML::LoadAll(bytes.toStdString());
        Reader reader(bytes, path, readConfig);
        // A second document is refused at its first line, whatever the first document holds.
        if (documents.size() > 1) {
            PlanRefusal r;
            r.fault = PlanFault::SeveralPlans;
            r.place = {path, documents[1].Mark().line + 1, 1};
            throw Refused{r};
        }
        // An empty input has no documents and reaches Reader::plan as a null node, which is
        // refused as the wrong kind.
        out.plan = reader.plan(documents.empty() ? YAML::Node() : documents.front());
    } catch (const Refused &r) {
        out.refusal = r.refusal;
    } catch (const YAML::Exception &e) {
        PlanRefusal r;
        r.fault = PlanFault::NotYaml;
        r.detail = QString::fromStdString(e.msg);
        // yaml-cpp's columns count bytes, from 0; the line's characters before it are counted.
        const int line = std::max(0, e.mark.line);
        const QList<QByteArray> lines = bytes.split('\n');
        const QByteArray text = line < lines.size() ? lines[line] : QByteArray();
        r.place = {path, line + 1,
                   int(QString::fromUtf8(text.left(std::max(0, e.mark.column))).size()) + 1};
        out.refusal = r;
    }
    // Keeps the rule that a load holds a plan or a refusal, not both.
    if (out.refusal)
        out.plan.reset();
    return out;
}

PlanLoad loadPlanFile(const QString &path) {
    // One byte more than the limit is asked for, so that a file longer than PlanReadLimit shows it
    // by the bytes returned and is refused as TooLarge.
    const FileRead f = readRegularFile(path, PlanReadLimit + 1);
    if (!f.ok()) {
        PlanLoad out;
        out.refusal = fileRefusal(path, PlanFault::Unreadable);
        out.refusal->fileProblem = f.problem();
        return out;
    }
    if (f.bytes.size() > PlanReadLimit)
        return {std::nullopt, fileRefusal(path, PlanFault::TooLarge)};
    // parsePlan takes any ConfigReader; here it is loadConfigFile.
    return parsePlan(f.bytes, path, [](const QString &file) { return loadConfigFile(file); });
}

} // namespace qmx
