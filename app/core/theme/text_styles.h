#pragma once

// Text styles: every size and weight a screen draws text in, named by what the text is for.
// Screens pass a token (`plainLabel(text, theme::kCardTitle, parent)`,
// `setFont(theme::font(theme::kAction))`), never a size or weight of their own; a new kind of
// text gets a token here first. Several tokens may share values while their roles differ, so a
// role can change without touching the others.

namespace kivo::theme {

// A text size in logical pixels (it may be fractional) and a weight on the 100..900 scale.
struct TextStyle {
  double pixelSize = 14;
  int weight = 400;
};

// ---- Titles, largest first

// The TV sign-in screen's title.
inline constexpr TextStyle kTvTitle{34, 800};
// The brand name on the sign-in screen.
inline constexpr TextStyle kBrandTitle{30, 800};
// A plan's price on the plan picker.
inline constexpr TextStyle kPlanPrice{30, 800};
// A page's own title: tab pages, onboarding pages, the home screen's status, the TV shell.
inline constexpr TextStyle kPageTitle{26, 800};
// Large bold names and sums: the subscription tab's plan, the checkout total.
inline constexpr TextStyle kHeadline{22, 800};
// The title in a page's top bar.
inline constexpr TextStyle kTopBarTitle{20, 700};
// Titles of sheets and of centred cards (family, payment, credentials, the troubleshooter form).
inline constexpr TextStyle kSheetTitle{20, 700};
// The headline of a support tab card ("Не работает подключение?").
inline constexpr TextStyle kCardHeadline{20, 800};
// A figure in the invite screen's counters.
inline constexpr TextStyle kStatNumber{20, 800};
// The heading of a troubleshooter step.
inline constexpr TextStyle kStepHeading{19, 700};
// Titles of content items: news, tariffs and plans, the web proxy's header card.
inline constexpr TextStyle kItemTitle{18, 800};
// Dialog and sheet header titles, empty and error states, the TV shell's headings and figures.
inline constexpr TextStyle kTitle{18, 700};
// Titles of the big cards: the family owner's cards, the settings account card's name.
inline constexpr TextStyle kLargeCardTitle{17, 700};
// Headings inside a page or card: groups, load failures, the header's account name, the server
// name on the home card and the TV tiles.
inline constexpr TextStyle kHeading{16, 700};
// A centred "Не удалось загрузить" line where the whole face failed (invite screen).
inline constexpr TextStyle kLoadError{16, 600};
// A card's title: section titles, tap cards, rows with a title and a subtitle, stat figures.
inline constexpr TextStyle kCardTitle{15, 700};
// The title of a list row or an expandable header: servers, members, questions.
inline constexpr TextStyle kRowTitle{15, 600};

// ---- Running text

// The TV sign-in screen's numbered steps.
inline constexpr TextStyle kTvBody{17, 400};
// The onboarding pages' paragraph.
inline constexpr TextStyle kOnboardingBody{15.5, 400};
// Larger running text: the TV screens, the chat composer.
inline constexpr TextStyle kBodyLarge{15, 400};
// A choice's label (radio options) and the checkout's price line.
inline constexpr TextStyle kOption{15, 500};
// A chat message's text.
inline constexpr TextStyle kChatMessage{14.5, 400};
// Running text: explanations, answers, news bodies, empty states. The labels' default.
inline constexpr TextStyle kBody{14, 400};
// Body text a touch heavier: list item names, feature lines, pending notes.
inline constexpr TextStyle kBodyMedium{14, 500};
// Body text that stands out: the family members count, the troubleshooter status line.
inline constexpr TextStyle kBodyStrong{14, 600};
// Bold body text that heads a small block (the trial banner, the routes list).
inline constexpr TextStyle kBodyBold{14, 700};
// The floating message bar's text.
inline constexpr TextStyle kMessageBar{14, 500};
// Smaller running text: subtitles under titles, notes, hints. The muted labels' default.
inline constexpr TextStyle kBodySmall{13, 400};
// A form's error or result line, a field's caption, a link shown as text.
inline constexpr TextStyle kBodySmallMedium{13, 500};
// Small emphasised text: a progress percentage, a plan's saving.
inline constexpr TextStyle kBodySmallStrong{13, 600};
// Small figures: a server's ping, a step's number.
inline constexpr TextStyle kSmallNumber{13, 700};
// The diagnostics log (monospace family).
inline constexpr TextStyle kLogText{11.5, 400};

// ---- Small print

// Captions: secondary lines of rows, footnotes, stat captions.
inline constexpr TextStyle kCaption{12, 400};
// Captions a touch heavier: status and date lines, field captions, free places.
inline constexpr TextStyle kCaptionMedium{12, 500};
// A chip or pill's text (periods, invite states).
inline constexpr TextStyle kChip{12, 600};
// Bold small print: pills such as "Активна", sender names in the chat, counters.
inline constexpr TextStyle kCaptionStrong{12, 700};
// A capitalised caption over a group ("ВАША ПОДПИСКА", settings and plan sections).
inline constexpr TextStyle kSectionCaption{12, 700};
// The coloured dot before a server's load.
inline constexpr TextStyle kStatusDot{9, 400};
// A chat bubble's time and edit mark.
inline constexpr TextStyle kBubbleMeta{11, 400};
// A badge's text: "это устройство", "ONLINE", a plan's badge and pill.
inline constexpr TextStyle kBadge{11, 700};
// The bottom navigation's labels, plain and selected.
inline constexpr TextStyle kTabLabel{11, 500};
inline constexpr TextStyle kTabLabelSelected{11, 700};
// The smallest badges: the server card's "АВТО", the navigation's counter.
inline constexpr TextStyle kTinyBadge{10, 800};

// ---- Controls

// The primary (gradient) button's label, the TV buttons and the report's send button.
inline constexpr TextStyle kButtonLabel{16, 700};
// Labels of the full-width flat buttons (danger, light, quiet, outline) and the TV sign-out.
inline constexpr TextStyle kButtonLabelSmall{15, 700};
// The secondary flat button's label (payment checks, the promo code's apply).
inline constexpr TextStyle kSecondaryButtonLabel{15, 600};
// Compact buttons: the accent, amber and faint outline card buttons, the TV sign-in screen's
// button, a dialog's confirming buttons.
inline constexpr TextStyle kCompactButton{14, 700};
// Actions drawn as text: links, a dialog's dismissing button, retry, segment tabs, a card's
// row action ("Сменить тариф"), the dark outline card button, the support tab's small button.
inline constexpr TextStyle kAction{14, 600};
// Text typed into a field.
inline constexpr TextStyle kInput{16, 400};
// A credential's value (login, password; monospace family).
inline constexpr TextStyle kCredentialValue{16, 700};
// A new password, shown once in its dialog.
inline constexpr TextStyle kNewPassword{20, 700};
// A family invite code (letter-spaced).
inline constexpr TextStyle kInviteCode{18, 800};
// An account's letter on its avatar square: the settings card's, the header's and TV's, and a
// family member's.
inline constexpr TextStyle kAvatarLetterLarge{22, 800};
inline constexpr TextStyle kAvatarLetter{18, 800};
inline constexpr TextStyle kMemberLetter{15, 700};

// ---- Emoji drawn as text

// A plan card's emoji.
inline constexpr TextStyle kPlanEmoji{30, 400};
// The web proxy header card's emoji.
inline constexpr TextStyle kHeaderEmoji{34, 400};

}  // namespace kivo::theme
