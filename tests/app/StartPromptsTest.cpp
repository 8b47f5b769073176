/*
 * Checks PlanStartPrompts, which takes a configuration, a date format, today's date, the start
 * arguments and whether a donation site exists, and decides which start prompts are due. Each
 * parameterised case starts from one baseline configuration and overrides a few properties. It
 * then compares the four fields of the plan. The configuration text is captured before planning
 * and compared after, so any write made while planning fails the test.
 */
#include "app/StartPrompts.h"

#include "config/Config.h"
#include "store/TDataTable.h"
#include "util/DateTimeFormat.h"

#include <gtest/gtest.h>

namespace {

// A fixed today, so that day counts against the stored last-backup date come out the same on every
// run.
const QDate Today(2024, 5, 20);

struct PromptCase {
    const char* name;
    QList<std::pair<int, QString>> props;
    QStringList arguments;
    // Days since the last backup when a reminder is due, or -1 when none is due.
    int backupDays;
    bool donation;
    bool conflicts;
    bool hide;
    bool noWebSite = false; // the placeholder address: nowhere to donate
};

class StartPromptsTest : public testing::TestWithParam<PromptCase> {};

TEST_P(StartPromptsTest, PlanFollowsTheConfiguration) {
    const PromptCase& c = GetParam();
    TDataTable config;
    config.SetPropCount(ConfigPropCount);
    // Dates are read in this format with '-' as the separator, which is how the baseline
    // last-backup text is written.
    const DateTimeFormat format(QStringLiteral("yyyy/MM/dd"), u'-');
    // A Chinese interface that has seen the donation prompt, reminders every 7 days,
    // last backup 3 days ago, conflicts reported.
    config.Props(cpLanguage)->SetText("0");
    // In this table -1 stands for true and 0 for false, as the conflict cases below show.
    config.Props(cpDonationShown)->SetText("-1");
    config.Props(cpBackupInterval)->SetText("7");
    // Three days back with a seven-day interval: no reminder, so the baseline case expects -1.
    config.Props(cpLastBackup)->SetText("2024-05-17");
    config.Props(cpReportHotKeyConflicts)->SetText("-1");
    for (const auto& [index, text] : c.props)
        config.Props(index)->SetText(text);
    const QString before = config.ToString(true);

    // noWebSite is negated here, so every case that leaves it at its default plans with a donation
    // site.
    const StartPrompts plan = PlanStartPrompts(config, format, Today, c.arguments, !c.noWebSite);
    EXPECT_EQ(plan.backupDays, c.backupDays);
    EXPECT_EQ(plan.donation, c.donation);
    EXPECT_EQ(plan.hotKeyConflicts, c.conflicts);
    EXPECT_EQ(plan.hideToTray, c.hide);
    EXPECT_EQ(config.ToString(true), before) << "planning changes nothing";
}

// A seven-day gap equal to the interval gives backupDays 7, and a year back across a leap day
// gives 366. A due backup reminder or donation prompt takes the place of the conflict report.
// hideToTray needs the ss argument, start-minimised on and docking off. An unreadable date or
// interval and an interval of 0 give no reminder.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartPromptsTest,
    testing::Values(
        PromptCase{"NothingDue", {}, {}, -1, false, true, false},
        PromptCase{"ConflictsNotReported", {{cpReportHotKeyConflicts, "0"}}, {}, -1, false, false, false},
        PromptCase{"BackupDueOnTheDay", {{cpLastBackup, "2024-05-13"}}, {"ss"}, 7, false, false, false},
        PromptCase{"BackupLongAgo", {{cpLastBackup, "2023-05-20"}}, {}, 366, false, false, false},
        PromptCase{"RemindersOff",
                   {{cpBackupInterval, "0"}, {cpLastBackup, "2020-01-01"}},
                   {},
                   -1,
                   false,
                   true,
                   false},
        PromptCase{"UnreadableBackupDate", {{cpLastBackup, "soon"}}, {}, -1, false, true, false},
        PromptCase{"DamagedInterval",
                   {{cpBackupInterval, "x"}, {cpLastBackup, "2020-01-01"}},
                   {},
                   -1,
                   false,
                   true,
                   false},
        PromptCase{"DonationOnceInsteadOfConflicts", {{cpDonationShown, "0"}}, {}, -1, true, false, false},
        PromptCase{"NoDonationWithoutAWebSite", {{cpDonationShown, "0"}}, {}, -1, false, true, false, true},
        PromptCase{"EnglishNeverAsksForDonations",
                   {{cpLanguage, "2"}, {cpDonationShown, "0"}},
                   {},
                   -1,
                   false,
                   true,
                   false},
        PromptCase{"AutostartMinimised", {{cpStartMinimised, "-1"}}, {"ss"}, -1, false, true, true},
        PromptCase{"StartedByHand", {{cpStartMinimised, "-1"}}, {}, -1, false, true, false},
        PromptCase{"AutostartNotMinimised", {{cpStartMinimised, "0"}}, {"ss"}, -1, false, true, false},
        PromptCase{"AutostartDocking",
                   {{cpStartMinimised, "-1"}, {cpDockingMode, "-1"}},
                   {"ss"},
                   -1,
                   false,
                   true,
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

// The number is joined between the two texts with one space on each side.
TEST(BackupReminder, TextJoinsTheTwoLanguageTextsAroundTheDays) {
    EXPECT_EQ(BackupReminderText("You have not backed up for", 12, "days."),
              "You have not backed up for 12 days.");
}

} // namespace
