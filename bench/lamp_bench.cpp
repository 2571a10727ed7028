// Lamp benchmark: the main window on qmx920-sim with a paint probe on the two link lamps and the
// fifteen status lamps. Every lamp step the sampling cycle makes is held against the first paint
// of that lamp showing the step's colour; the delay from step to paint is reported over the
// ticks asked for. On a real display the paint is what reaches the screen.

#include "logging_prompter.h"
#include "main_window.h"
#include "readings_view.h"
#include "sampling_cycle.h"
#include "serial_port.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <map>

namespace {
// Records each paint of the watched lamps with the colour it painted.
class PaintProbe : public QObject {
public:
    struct Paint {
        qint64 atUs;
        QColor colour;
    };
    explicit PaintProbe(const QElapsedTimer &clock) : m_clock(clock) {}
    std::map<const QWidget *, std::vector<Paint>> paints;

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        if (e->type() == QEvent::Paint) {
            auto *w = static_cast<QWidget *>(o);
            paints[w].push_back(
                {m_clock.nsecsElapsed() / 1000, w->property("fillColor").value<QColor>()});
        }
        return false;
    }

private:
    const QElapsedTimer &m_clock;
};

struct Step {
    qint64 atUs;
    const QWidget *lamp;
    QColor colour;
};
} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addOption({"ticks", "Sampling ticks watched.", "N", "20"});
    p.process(app);
    const int ticks = p.value("ticks").toInt();

    LoggingPrompter prompter(qmx::PromptAnswer::Cancel);
    qmx::SerialPort port;
    qmx::MainWindow form(1, true, port, prompter);
    form.startUp();
    form.show();
    if (!port.isOpen()) {
        std::fprintf(stderr, "no controller on COM1\n");
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    PaintProbe probe(clock);
    std::vector<Step> steps;
    const char *lamps[] = {"TXD_Lamp", "RXD_Lamp", "Shape5",   "Shape6",   "Shape7",  "Shape8",
                           "Shape13",  "Shape14",  "Shape2",   "Shape1",   "Shape20", "Shape21",
                           "Shape3",   "Shape4",   "Load1(0)", "Load2(1)", "Shape19"};
    std::map<const QWidget *, QColor> shown; // each lamp's colour before the first step
    for (const char *name : lamps) {
        auto *lamp = form.control<QWidget>(QString::fromLatin1(name));
        lamp->installEventFilter(&probe);
        shown[lamp] = lamp->property("fillColor").value<QColor>();
    }
    QObject::connect(&form.readingsView(), &qmx::ReadingsView::lampPainted,
                     [&](QWidget *lamp, const QColor &c) {
                         steps.push_back({clock.nsecsElapsed() / 1000, lamp, c});
                     });
    int done = 0;
    QObject::connect(&form.sampling(), &qmx::SamplingCycle::tickFinished, [&] {
        if (++done >= ticks)
            QCoreApplication::exit(0); // quit() would ask the window to close
    });
    app.exec();

    // The view reports a step once it has set the lamp, so the step began after the previous
    // report: its paint is the first one showing its colour since then, and a paint before the
    // report itself came within the step (no delay). A step whose colour the lamp already had
    // paints nothing new; it is on screen already.
    std::vector<double> delaysMs;
    int unpainted = 0;
    qint64 previousUs = 0;
    for (const Step &s : steps) {
        const QColor before = shown.count(s.lamp) ? shown[s.lamp] : QColor();
        shown[s.lamp] = s.colour;
        const qint64 since = previousUs;
        previousUs = s.atUs;
        if (before == s.colour)
            continue;
        const auto &ps = probe.paints[s.lamp];
        const auto it = std::find_if(ps.begin(), ps.end(), [&](const PaintProbe::Paint &x) {
            return x.atUs > since && x.colour == s.colour;
        });
        if (it == ps.end())
            ++unpainted;
        else
            delaysMs.push_back(double(std::max<qint64>(0, it->atUs - s.atUs)) / 1000.0);
    }
    std::sort(delaysMs.begin(), delaysMs.end());
    const auto at = [&](double q) {
        return delaysMs.empty() ? 0.0 : delaysMs[std::size_t(q * double(delaysMs.size() - 1))];
    };
    std::printf("| Measure | Result | Target |\n|---|---|---|\n");
    std::printf("| Ticks watched | %d | |\n", done);
    std::printf("| Lamp changes | %zu | |\n", delaysMs.size() + std::size_t(unpainted));
    std::printf("| Changes never painted | %d | 0 |\n", unpainted);
    std::printf("| Step to paint, median | %.3f ms | |\n", at(0.5));
    std::printf("| Step to paint, 99th percentile | %.3f ms | |\n", at(0.99));
    std::printf("| Step to paint, largest | %.3f ms | at most 20 ms |\n",
                delaysMs.empty() ? 0.0 : delaysMs.back());
    return unpainted == 0 && (delaysMs.empty() || delaysMs.back() <= 20.0) ? 0 : 1;
}
