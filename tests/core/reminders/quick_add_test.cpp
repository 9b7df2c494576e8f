/*
 * Feeds one-line Spanish requests to read_quick_line with a given current time and checks the
 * answer: a QuickReminder with due time, optional repeat and text, or a QuickLineError whose
 * message tells what is wrong. One group of tables holds lines that must be read, another those
 * that must be refused, and a last one passes the reading on to describe_quick_reminder. An
 * accepted line is also turned into a Reminder and taken through to_dict and from_dict, so the
 * reader and the stored record have to agree. The current time is an argument, which lets rows
 * stand at a year's end or in a leap year.
 */
#include "core/reminders/quick_add.h"

#include <ostream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "core/reminders/reminders.h"
#include "support/iso_time.h"

namespace wobblet {
namespace {

// Wednesday 16 December 2026, with seconds that every result drops.
constexpr const char* NOW = "2026-12-16T10:30:27";

// The line as written in the table: bytes outside printable ASCII as \xNN.
void print_line(const char* line, std::ostream* os) {
    *os << '"';
    // Goes byte by byte up to the terminating zero and decodes nothing, so the rows with broken
    // UTF-8 can be printed too. A letter such as ñ takes two bytes and shows as \xC3\xB1.
    for (const char* p = line; *p; ++p) {
        // Plain char may be signed. Without the cast, \xC3 could be -61, and the shift below would
        // then index the digit string with a negative number.
        const auto byte = static_cast<unsigned char>(*p);
        // Lets the bytes from 0x20 to 0x7E through as they are; a tab becomes \x09. Of the others,
        // the high and the low four bits each pick a digit: 0xC3 gives 12 and 3, printed as C and
        // 3.
        if (byte >= 0x20 && byte < 0x7F)
            *os << *p;
        else
            *os << "\\x"
                << "0123456789ABCDEF"[byte >> 4] << "0123456789ABCDEF"[byte & 0xF];
    }
    *os << '"';
}

// The rows fill the members by position, so the order here is part of the tables. The time comes
// last because it has a default, and a row names it just when it needs another moment. The
// pointers refer to string literals, which live as long as the program, so copying a row is cheap
// and leaves nothing dangling.
struct LineCase {
    // What looks like a time is not taken for one in all places. In «a las 9 a mi madre llamar»
    // the a and the m of mi do not make an am, and «cada día 2 pastillas» is a daily repeat whose
    // text is «2 pastillas», while «cada día 15 de mes cobrar» is a monthly one.
    const char* line;
    // Compared with the output of to_iso, so it needs the full form with seconds, which are 00 in
    // these rows.
    const char* due;
    // Compared as text, so key order and spacing count too. Weekdays run from 0 for Monday to 6
    // for Sunday, and -1 as day or week means the last one of the month. The rule keeps the day
    // asked for even when the first month is too short: day 31, asked for on 31/01/2027 at 10:00,
    // is first due on 28/02/2027 and still stored as 31. An until covers the whole day named, up
    // to 23:59:59.
    const char* repeat; // compact JSON as the editor writes it; nullptr: once
    // What is left of the line once the words for day, time and repeat are gone, with its first
    // letter made a capital and the others kept as typed: «LLAMAR» stays in capitals and «ITV» is
    // not touched.
    const char* text;
    const char* now = NOW;
};

// GoogleTest finds this overload through the namespace of the argument's type and uses it to show
// the parameter. Without it, the struct would appear as a dump of its bytes, which for pointers
// tells nothing. The time is printed as well because some lines occur twice with different times,
// such as «mañana a las 2:30 pan», and the line alone would not tell which one failed.
void PrintTo(const LineCase& c, std::ostream* os) {
    print_line(c.line, os);
    *os << " at " << c.now;
}

// Adds no state of its own and exists so that the tables can be attached to one test body under
// separate prefixes. A row then runs as its own test, so one failure does not hide the others.
class QuickLine : public ::testing::TestWithParam<LineCase> {};

// A day without a time means 09:00, and a date without a year means its next occurrence: at this
// NOW, «el 2 cena» is 02/01/2027 and 29/02 waits until 2028. A number after a weekday is tried as
// a date first. «el lunes 21» fits, as 21/12 is a Monday. In «el lunes 10» neither 10/12 nor 10/01
// is a Monday, so 10 is the hour and the result is Monday 21/12 at 10:00. With «próximo», today's
// weekday means next week even if the time given is still to come today.
TEST_P(QuickLine, ReadsTheReminderTheEditorWouldMake) {
    const auto& c = GetParam();
    const LocalDateTime now = at(c.now);
    auto result = read_quick_line(c.line, now);
    // The part after << is evaluated only when the assertion fails. That is why std::get can ask
    // for the error here: on a good reading it would throw std::bad_variant_access.
    ASSERT_TRUE(std::holds_alternative<QuickReminder>(result)) << std::get<QuickLineError>(result).message;
    const auto& r = std::get<QuickReminder>(result);
    // Compared as text, so that a failure shows two readable dates.
    EXPECT_EQ(to_iso(r.due), c.due);
    // NOW has 27 seconds, so a span that kept them would show up here: «en 20 minutos» must give
    // 10:50:00 and not 10:50:27. Rounding down to the minute has to leave the value as it is.
    EXPECT_EQ(r.due, std::chrono::floor<std::chrono::minutes>(r.due)) << "the editor keeps no seconds";
    EXPECT_EQ(r.text, c.text);
    // A null repeat in the table demands that the reading has none; it does not mean that the
    // repeat goes unchecked.
    if (c.repeat) {
        // Stops the test before the next line would dereference an empty optional.
        ASSERT_TRUE(r.repeat);
        EXPECT_EQ(r.repeat->dump(), c.repeat);
    } else {
        // The dump in the message is reached only if there is an unwanted repeat, so the optional
        // is not dereferenced when it is empty.
        EXPECT_FALSE(r.repeat) << r.repeat->dump();
    }
    // Strictly later than now, seconds included. When now is 10:30:00 sharp, «a las 10:30» has to
    // move to the next day, because being due at this very moment would fail.
    EXPECT_GT(r.due, now);

    // What it reads is a valid record of the file, and stays the same through it.
    Reminder made(r.text, r.due, now, r.repeat);
    // Takes the record through the form the file stores, with the same current time as before. A
    // repeat the reader accepts but from_dict refuses or changes would be caught here, whatever
    // the table expects.
    auto back = Reminder::from_dict(made.to_dict(), now);
    ASSERT_TRUE(back);
    // Compares the stored forms instead of single members, so a value altered on the way back,
    // such as a limit inside the repeat, shows up without a check of its own.
    EXPECT_EQ(back->to_dict(), made.to_dict());
}

// Days from Wednesday 16/12/2026 10:30: Thu 17, Fri 18, Sat 19, Sun 20, Mon 21, Tue 22, Wed 23.
INSTANTIATE_TEST_SUITE_P(
    Days, QuickLine,
    ::testing::Values(
        LineCase{"mañana 9:00 llamar a Ana", "2026-12-17T09:00:00", nullptr, "Llamar a Ana"},
        LineCase{"hoy a las 18 comprar pan", "2026-12-16T18:00:00", nullptr, "Comprar pan"},
        LineCase{"pasado mañana regar las plantas", "2026-12-18T09:00:00", nullptr, "Regar las plantas"},
        LineCase{"el lunes reunión de equipo", "2026-12-21T09:00:00", nullptr, "Reunión de equipo"},
        LineCase{"lunes reunión", "2026-12-21T09:00:00", nullptr, "Reunión"},
        LineCase{"el próximo viernes cena", "2026-12-18T09:00:00", nullptr, "Cena"},
        LineCase{"el viernes que viene cena", "2026-12-18T09:00:00", nullptr, "Cena"},
        LineCase{"este domingo misa", "2026-12-20T09:00:00", nullptr, "Misa"},
        LineCase{"sábado 10:00 mercado", "2026-12-19T10:00:00", nullptr, "Mercado"},
        // the weekday of today: next week's, unless a later time today is given
        LineCase{"el miércoles gimnasio", "2026-12-23T09:00:00", nullptr, "Gimnasio"},
        LineCase{"el miércoles a las 9 gimnasio", "2026-12-23T09:00:00", nullptr, "Gimnasio"},
        LineCase{"el miércoles a las 20 gimnasio", "2026-12-16T20:00:00", nullptr, "Gimnasio"},
        LineCase{"el próximo miércoles a las 20 gimnasio", "2026-12-23T20:00:00", nullptr, "Gimnasio"},
        // dates
        LineCase{"el 24/12 cena de Nochebuena", "2026-12-24T09:00:00", nullptr, "Cena de Nochebuena"},
        LineCase{"24/12 a las 21 cena", "2026-12-24T21:00:00", nullptr, "Cena"},
        LineCase{"el 24 de diciembre a las 20:30 cena", "2026-12-24T20:30:00", nullptr, "Cena"},
        LineCase{"24/12/2027 cena", "2027-12-24T09:00:00", nullptr, "Cena"},
        LineCase{"el 24-12-27 cena", "2027-12-24T09:00:00", nullptr, "Cena"},
        LineCase{"el 1/1 feliz año", "2027-01-01T09:00:00", nullptr, "Feliz año"},
        LineCase{"el 16/12 a las 20 cena", "2026-12-16T20:00:00", nullptr, "Cena"},
        LineCase{"el 3 de marzo de 2027 dentista", "2027-03-03T09:00:00", nullptr, "Dentista"},
        LineCase{"el quince de enero ITV", "2027-01-15T09:00:00", nullptr, "ITV"},
        LineCase{"el 5 de setiembre vendimia", "2027-09-05T09:00:00", nullptr, "Vendimia"},
        LineCase{"el día 20 pagar el alquiler", "2026-12-20T09:00:00", nullptr, "Pagar el alquiler"},
        LineCase{"el día 10 pagar el agua", "2027-01-10T09:00:00", nullptr, "Pagar el agua"},
        LineCase{"el 29/02 cumpleaños de Leo", "2028-02-29T09:00:00", nullptr, "Cumpleaños de Leo"},
        LineCase{"el 24 cena", "2026-12-24T09:00:00", nullptr, "Cena"},
        LineCase{"el 2 cena", "2027-01-02T09:00:00", nullptr, "Cena"},
        // a weekday with a date: the date, when it falls on that day; else a bare hour
        LineCase{"el lunes 21 reunión", "2026-12-21T09:00:00", nullptr, "Reunión"},
        LineCase{"el lunes 28 reunión", "2026-12-28T09:00:00", nullptr, "Reunión"},
        LineCase{"el martes 22 a las 10 reunión", "2026-12-22T10:00:00", nullptr, "Reunión"},
        LineCase{"el lunes 10 reunión", "2026-12-21T10:00:00", nullptr, "Reunión"},
        LineCase{"el miércoles 3 de marzo reunión", "2027-03-03T09:00:00", nullptr, "Reunión"},
        LineCase{"el viernes 24/12/2027 cena", "2027-12-24T09:00:00", nullptr, "Cena"},
        // case, accents and where the day stands
        LineCase{"MAÑANA A LAS 9 LLAMAR", "2026-12-17T09:00:00", nullptr, "LLAMAR"},
        LineCase{"manana a las 9 llamar", "2026-12-17T09:00:00", nullptr, "Llamar"},
        LineCase{"Mañana llamar a Ana", "2026-12-17T09:00:00", nullptr, "Llamar a Ana"},
        LineCase{"llamar a Ana mañana", "2026-12-17T09:00:00", nullptr, "Llamar a Ana"},
        LineCase{"llamar a Ana el Próximo VIERNES", "2026-12-18T09:00:00", nullptr, "Llamar a Ana"},
        LineCase{"mañana 9 llamar a Ana", "2026-12-17T09:00:00", nullptr, "Llamar a Ana"},
        LineCase{"a partir de mañana dieta", "2026-12-17T09:00:00", nullptr, "Dieta"}));

// A time without a day is today if still ahead, else tomorrow: at 10:30, «a las 11» is today and
// «a las 9» tomorrow. With «de la tarde» or pm, hours below 12 gain 12, so 7 becomes 19:00, while
// 12 pm stays 12:00 and 12 am is 00:00. An hour with no such word is taken as written: «a la una»
// is 01:00. «menos» counts back, so «las 6 menos veinte de la tarde» is 17:40. A part of the day
// alone has a set time, 09:00, 17:00 or 21:00, and beside an hour it picks the half: «esta noche a
// las 11» is 23:00.
INSTANTIATE_TEST_SUITE_P(
    Times, QuickLine,
    ::testing::Values(
        // a time already gone today means tomorrow
        LineCase{"a las 9 llamar", "2026-12-17T09:00:00", nullptr, "Llamar"},
        LineCase{"a las 11 llamar", "2026-12-16T11:00:00", nullptr, "Llamar"},
        LineCase{"a las 10:30 llamar", "2026-12-17T10:30:00", nullptr, "Llamar"},
        LineCase{"a las 10:31 llamar", "2026-12-16T10:31:00", nullptr, "Llamar"},
        LineCase{"9:30 llamar", "2026-12-17T09:30:00", nullptr, "Llamar"},
        LineCase{"11.45 café", "2026-12-16T11:45:00", nullptr, "Café"},
        LineCase{"a las 18h café", "2026-12-16T18:00:00", nullptr, "Café"},
        LineCase{"a las 18:15h café", "2026-12-16T18:15:00", nullptr, "Café"},
        LineCase{"9h30 desayuno", "2026-12-17T09:30:00", nullptr, "Desayuno"},
        LineCase{"a las 18 horas café", "2026-12-16T18:00:00", nullptr, "Café"},
        LineCase{"a las 7 de la tarde cine", "2026-12-16T19:00:00", nullptr, "Cine"},
        LineCase{"a las 7 de la mañana correr", "2026-12-17T07:00:00", nullptr, "Correr"},
        LineCase{"a las 10 de la noche dormir", "2026-12-16T22:00:00", nullptr, "Dormir"},
        LineCase{"a las 12 de la noche fuegos", "2026-12-17T00:00:00", nullptr, "Fuegos"},
        LineCase{"a las 3 de la madrugada vuelo", "2026-12-17T03:00:00", nullptr, "Vuelo"},
        LineCase{"a las 2 del mediodía comer", "2026-12-16T14:00:00", nullptr, "Comer"},
        LineCase{"a mediodía comer", "2026-12-16T12:00:00", nullptr, "Comer"},
        LineCase{"al mediodía comer", "2026-12-16T12:00:00", nullptr, "Comer"},
        LineCase{"a medianoche fuegos", "2026-12-17T00:00:00", nullptr, "Fuegos"},
        LineCase{"por la mañana correr", "2026-12-17T09:00:00", nullptr, "Correr"},
        LineCase{"por la tarde correr", "2026-12-16T17:00:00", nullptr, "Correr"},
        LineCase{"por la noche correr", "2026-12-16T21:00:00", nullptr, "Correr"},
        LineCase{"mañana por la tarde correr", "2026-12-17T17:00:00", nullptr, "Correr"},
        LineCase{"mañana por la mañana correr", "2026-12-17T09:00:00", nullptr, "Correr"},
        LineCase{"esta tarde correr", "2026-12-16T17:00:00", nullptr, "Correr"},
        LineCase{"mañana a la tarde correr", "2026-12-17T17:00:00", nullptr, "Correr"},
        LineCase{"esta noche a las 11 película", "2026-12-16T23:00:00", nullptr, "Película"},
        LineCase{"por la tarde a las 5 recoger a los niños", "2026-12-16T17:00:00", nullptr,
                 "Recoger a los niños"},
        LineCase{"el lunes por la noche a las 10 basura", "2026-12-21T22:00:00", nullptr, "Basura"},
        LineCase{"a las siete y media de la tarde cine", "2026-12-16T19:30:00", nullptr, "Cine"},
        LineCase{"a las doce menos cuarto aperitivo", "2026-12-16T11:45:00", nullptr, "Aperitivo"},
        LineCase{"a las 9 y cuarto llamar", "2026-12-17T09:15:00", nullptr, "Llamar"},
        LineCase{"a las 5 y 10 de la tarde tren", "2026-12-16T17:10:00", nullptr, "Tren"},
        LineCase{"a las 6 menos veinte de la tarde tren", "2026-12-16T17:40:00", nullptr, "Tren"},
        LineCase{"a la una comer", "2026-12-17T01:00:00", nullptr, "Comer"},
        LineCase{"a la una de la tarde comer", "2026-12-16T13:00:00", nullptr, "Comer"},
        LineCase{"a las dos y media llamar", "2026-12-17T02:30:00", nullptr, "Llamar"},
        LineCase{"a las 11 en punto llamar", "2026-12-16T11:00:00", nullptr, "Llamar"},
        LineCase{"sobre las 5 de la tarde merienda", "2026-12-16T17:00:00", nullptr, "Merienda"},
        LineCase{"a las 0:05 copia de seguridad", "2026-12-17T00:05:00", nullptr, "Copia de seguridad"},
        // the very minute now is gone: tomorrow
        LineCase{"a las 10:30 llamar", "2026-12-17T10:30:00", nullptr, "Llamar", "2026-12-16T10:30:00"},
        LineCase{"a las 10:31 llamar", "2026-12-16T10:31:00", nullptr, "Llamar", "2026-12-16T10:30:00"},
        LineCase{"a las 11 de la tarde cine", "2026-12-16T23:00:00", nullptr, "Cine"},
        LineCase{"a las 11 de la noche cine", "2026-12-16T23:00:00", nullptr, "Cine"},
        // the half of the day in letters, as on a phone
        LineCase{"a las 9 pm cenar", "2026-12-16T21:00:00", nullptr, "Cenar"},
        LineCase{"cenar a las 9 p.m.", "2026-12-16T21:00:00", nullptr, "Cenar"},
        LineCase{"a las 9 p. m. cenar", "2026-12-16T21:00:00", nullptr, "Cenar"},
        LineCase{"a las 9 PM cenar", "2026-12-16T21:00:00", nullptr, "Cenar"},
        LineCase{"a las 7 am correr", "2026-12-17T07:00:00", nullptr, "Correr"},
        LineCase{"mañana a las 8:30 a.m. dentista", "2026-12-17T08:30:00", nullptr, "Dentista"},
        LineCase{"a las 8 a. m. dentista", "2026-12-17T08:00:00", nullptr, "Dentista"},
        LineCase{"a las 12 pm comer", "2026-12-16T12:00:00", nullptr, "Comer"},
        LineCase{"a las 12 am fuegos", "2026-12-17T00:00:00", nullptr, "Fuegos"},
        LineCase{"9pm cenar", "2026-12-16T21:00:00", nullptr, "Cenar"},
        LineCase{"a las 9:30pm cenar", "2026-12-16T21:30:00", nullptr, "Cenar"},
        LineCase{"mañana 9 pm cenar", "2026-12-17T21:00:00", nullptr, "Cenar"},
        LineCase{"cenar 9 pm", "2026-12-16T21:00:00", nullptr, "Cenar"},
        LineCase{"a las 9 y media pm cine", "2026-12-16T21:30:00", nullptr, "Cine"},
        LineCase{"a las 9 a mi madre llamar", "2026-12-17T09:00:00", nullptr, "A mi madre llamar"},
        LineCase{"a las 23:59 cerrar", "2026-12-16T23:59:00", nullptr, "Cerrar"}));

// A span is added to the current minute: 10:30 plus 90 minutes is 12:00, and plus 15 hours is
// 01:30 of the next day. Spans of days, weeks, months or years keep the clock time, 10:30 here,
// instead of falling to the usual 09:00, and an hour in the line replaces it: «en 3 días a las 8»
// is 19/12 at 08:00. Two months after 31/12/2026 would be 31/02/2027, which does not exist, so the
// result is 28/02/2027 with the time unchanged.
INSTANTIATE_TEST_SUITE_P(
    Spans, QuickLine,
    ::testing::Values(
        // from now to the minute, as the editor's "+10 min" counts
        LineCase{"en 20 minutos sacar la pizza", "2026-12-16T10:50:00", nullptr, "Sacar la pizza"},
        LineCase{"sacar la pizza en 20 min", "2026-12-16T10:50:00", nullptr, "Sacar la pizza"},
        LineCase{"en 20min pizza", "2026-12-16T10:50:00", nullptr, "Pizza"},
        LineCase{"en 2 horas tender", "2026-12-16T12:30:00", nullptr, "Tender"},
        LineCase{"en 2h tender", "2026-12-16T12:30:00", nullptr, "Tender"},
        LineCase{"dentro de media hora salir", "2026-12-16T11:00:00", nullptr, "Salir"},
        LineCase{"en un cuarto de hora salir", "2026-12-16T10:45:00", nullptr, "Salir"},
        LineCase{"en tres cuartos de hora salir", "2026-12-16T11:15:00", nullptr, "Salir"},
        LineCase{"dentro de una hora y media salir", "2026-12-16T12:00:00", nullptr, "Salir"},
        LineCase{"en 2 horas y cuarto salir", "2026-12-16T12:45:00", nullptr, "Salir"},
        LineCase{"en quince minutos té", "2026-12-16T10:45:00", nullptr, "Té"},
        LineCase{"en cuarenta y cinco minutos té", "2026-12-16T11:15:00", nullptr, "Té"},
        LineCase{"en 15 horas despertar", "2026-12-17T01:30:00", nullptr, "Despertar"},
        LineCase{"en 3 días devolver el libro", "2026-12-19T10:30:00", nullptr, "Devolver el libro"},
        LineCase{"en 3 días a las 8 devolver el libro", "2026-12-19T08:00:00", nullptr, "Devolver el libro"},
        LineCase{"en dos semanas revisión", "2026-12-30T10:30:00", nullptr, "Revisión"},
        LineCase{"en un día regar", "2026-12-17T10:30:00", nullptr, "Regar"},
        // months are the calendar's: the same day, or the month's last
        LineCase{"en un mes revisión", "2027-01-16T10:30:00", nullptr, "Revisión"},
        LineCase{"dentro de un mes a las 9 revisión", "2027-01-16T09:00:00", nullptr, "Revisión"},
        LineCase{"en 2 meses revisión", "2027-02-28T12:00:00", nullptr, "Revisión", "2026-12-31T12:00:00"},
        LineCase{"en un año revisión", "2027-12-16T10:30:00", nullptr, "Revisión"}));

// Hours are stored as minutes, 16 hours as 960, and several weeks as days, 2 weeks as 14. An
// interval first falls one step from now, 10:30 plus 45 minutes being 11:15, unless the line gives
// a start. Weekdays are stored in ascending order however they were typed, and a range may pass
// the end of the week: «de viernes a lunes» gives 0, 4, 5, 6. The first due time is the first
// listed day still ahead, so Mondays and Thursdays begin on Thursday 17/12, and «los lunes desde
// el 1/1» on Monday 04/01/2027.
INSTANTIATE_TEST_SUITE_P(
    Repeats, QuickLine,
    ::testing::Values(
        LineCase{"cada día a las 8 tomar la pastilla", "2026-12-17T08:00:00", R"({"kind":"daily","every":1})",
                 "Tomar la pastilla"},
        LineCase{"todos los días a las 22 leer", "2026-12-16T22:00:00", R"({"kind":"daily","every":1})",
                 "Leer"},
        LineCase{"todos los dias regar", "2026-12-17T09:00:00", R"({"kind":"daily","every":1})", "Regar"},
        LineCase{"a diario regar", "2026-12-17T09:00:00", R"({"kind":"daily","every":1})", "Regar"},
        LineCase{"cada 3 días regar", "2026-12-17T09:00:00", R"({"kind":"daily","every":3})", "Regar"},
        LineCase{"cada dos días regar", "2026-12-17T09:00:00", R"({"kind":"daily","every":2})", "Regar"},
        LineCase{"cada 3 días a las 20 regar", "2026-12-16T20:00:00", R"({"kind":"daily","every":3})",
                 "Regar"},
        LineCase{"cada día desde el lunes a las 8 dieta", "2026-12-21T08:00:00",
                 R"({"kind":"daily","every":1})", "Dieta"},
        LineCase{"cada 2 semanas limpiar filtros", "2026-12-17T09:00:00", R"({"kind":"daily","every":14})",
                 "Limpiar filtros"},
        LineCase{"cada 2 horas beber agua", "2026-12-16T12:30:00", R"({"kind":"interval","every":120})",
                 "Beber agua"},
        LineCase{"cada 2h beber agua", "2026-12-16T12:30:00", R"({"kind":"interval","every":120})",
                 "Beber agua"},
        LineCase{"cada 45 minutos estirar", "2026-12-16T11:15:00", R"({"kind":"interval","every":45})",
                 "Estirar"},
        LineCase{"cada cuarenta y cinco minutos estirar", "2026-12-16T11:15:00",
                 R"({"kind":"interval","every":45})", "Estirar"},
        LineCase{"cada media hora mirar el horno", "2026-12-16T11:00:00", R"({"kind":"interval","every":30})",
                 "Mirar el horno"},
        LineCase{"cada hora moverse", "2026-12-16T11:30:00", R"({"kind":"interval","every":60})", "Moverse"},
        LineCase{"cada hora y media moverse", "2026-12-16T12:00:00", R"({"kind":"interval","every":90})",
                 "Moverse"},
        LineCase{"cada 16 horas pienso", "2026-12-17T02:30:00", R"({"kind":"interval","every":960})",
                 "Pienso"},
        LineCase{"cada 999 minutos algo", "2026-12-17T03:09:00", R"({"kind":"interval","every":999})",
                 "Algo"},
        LineCase{"cada 2 horas a partir de las 9 beber", "2026-12-17T09:00:00",
                 R"({"kind":"interval","every":120})", "Beber"},
        LineCase{"los lunes y jueves a las 9 gimnasio", "2026-12-17T09:00:00",
                 R"({"kind":"weekly","every":1,"weekdays":[0,3]})", "Gimnasio"},
        LineCase{"los jueves y lunes a las 9 gimnasio", "2026-12-17T09:00:00",
                 R"({"kind":"weekly","every":1,"weekdays":[0,3]})", "Gimnasio"},
        LineCase{"los lunes, miércoles y viernes natación", "2026-12-18T09:00:00",
                 R"({"kind":"weekly","every":1,"weekdays":[0,2,4]})", "Natación"},
        LineCase{"cada lunes sacar la basura", "2026-12-21T09:00:00",
                 R"({"kind":"weekly","every":1,"weekdays":[0]})", "Sacar la basura"},
        LineCase{"todos los lunes sacar la basura", "2026-12-21T09:00:00",
                 R"({"kind":"weekly","every":1,"weekdays":[0]})", "Sacar la basura"},
        LineCase{"los miércoles a las 20 coro", "2026-12-16T20:00:00",
                 R"({"kind":"weekly","every":1,"weekdays":[2]})", "Coro"},
        LineCase{"los miércoles a las 9 coro", "2026-12-23T09:00:00",
                 R"({"kind":"weekly","every":1,"weekdays":[2]})", "Coro"},
        LineCase{"entre semana a las 8 fichar", "2026-12-17T08:00:00",
                 R"({"kind":"weekly","every":1,"weekdays":[0,1,2,3,4]})", "Fichar"},
        LineCase{"de lunes a viernes a las 7 despertador", "2026-12-17T07:00:00",
                 R"({"kind":"weekly","every":1,"weekdays":[0,1,2,3,4]})", "Despertador"},
        LineCase{"todos los días de lunes a viernes a las 7 despertador", "2026-12-17T07:00:00",
                 R"({"kind":"weekly","every":1,"weekdays":[0,1,2,3,4]})", "Despertador"},
        LineCase{"los días laborables a las 7 despertador", "2026-12-17T07:00:00",
                 R"({"kind":"weekly","every":1,"weekdays":[0,1,2,3,4]})", "Despertador"},
        LineCase{"de viernes a lunes salir", "2026-12-18T09:00:00",
                 R"({"kind":"weekly","every":1,"weekdays":[0,4,5,6]})", "Salir"},
        LineCase{"los fines de semana a las 10 correr", "2026-12-19T10:00:00",
                 R"({"kind":"weekly","every":1,"weekdays":[5,6]})", "Correr"},
        LineCase{"los sábados y domingos a las 10 correr", "2026-12-19T10:00:00",
                 R"({"kind":"weekly","every":1,"weekdays":[5,6]})", "Correr"},
        LineCase{"cada fin de semana llamar a casa", "2026-12-19T09:00:00",
                 R"({"kind":"weekly","every":1,"weekdays":[5,6]})", "Llamar a casa"},
        // a week with no day named: the editor ticks the weekday of the due date
        LineCase{"cada semana revisar la caldera", "2026-12-17T09:00:00",
                 R"({"kind":"weekly","every":1,"weekdays":[3]})", "Revisar la caldera"},
        LineCase{"cada semana el viernes a las 18 compra", "2026-12-18T18:00:00",
                 R"({"kind":"weekly","every":1,"weekdays":[4]})", "Compra"},
        LineCase{"cada semana a partir del 1/1 informe", "2027-01-01T09:00:00",
                 R"({"kind":"weekly","every":1,"weekdays":[4]})", "Informe"},
        LineCase{"los lunes desde el 1/1 informe", "2027-01-04T09:00:00",
                 R"({"kind":"weekly","every":1,"weekdays":[0]})", "Informe"}));

// Months and years, as people ask for them (Wednesday 16/12/2026 10:30).
INSTANTIATE_TEST_SUITE_P(
    MonthsAndYears, QuickLine,
    ::testing::Values(
        LineCase{"cada mes el día 1 pagar el alquiler", "2027-01-01T09:00:00",
                 R"({"kind":"monthly","every":1,"day":1})", "Pagar el alquiler"},
        LineCase{"pagar el agua el día 5 de cada mes", "2027-01-05T09:00:00",
                 R"({"kind":"monthly","every":1,"day":5})", "Pagar el agua"},
        LineCase{"el 15 de cada mes cobrar el alquiler", "2027-01-15T09:00:00",
                 R"({"kind":"monthly","every":1,"day":15})", "Cobrar el alquiler"},
        LineCase{"todos los meses el día 10 pagar la luz", "2027-01-10T09:00:00",
                 R"({"kind":"monthly","every":1,"day":10})", "Pagar la luz"},
        LineCase{"los días 20 de cada mes revisar la cuenta", "2026-12-20T09:00:00",
                 R"({"kind":"monthly","every":1,"day":20})", "Revisar la cuenta"},
        LineCase{"todos los días 15 de cada mes cobrar", "2027-01-15T09:00:00",
                 R"({"kind":"monthly","every":1,"day":15})", "Cobrar"},
        LineCase{"cada día 15 de mes cobrar", "2027-01-15T09:00:00",
                 R"({"kind":"monthly","every":1,"day":15})", "Cobrar"},
        LineCase{"cada día 2 pastillas", "2026-12-17T09:00:00", R"({"kind":"daily","every":1})",
                 "2 pastillas"},
        // today's day: later today, or the next month
        LineCase{"el día 16 de cada mes a las 11 revisar", "2026-12-16T11:00:00",
                 R"({"kind":"monthly","every":1,"day":16})", "Revisar"},
        LineCase{"el día 16 de cada mes revisar", "2027-01-16T09:00:00",
                 R"({"kind":"monthly","every":1,"day":16})", "Revisar"},
        LineCase{"cada mes el 31 nómina", "2026-12-31T09:00:00", R"({"kind":"monthly","every":1,"day":31})",
                 "Nómina"},
        LineCase{"el último día de cada mes pasar las facturas", "2026-12-31T09:00:00",
                 R"({"kind":"monthly","every":1,"day":-1})", "Pasar las facturas"},
        LineCase{"cada fin de mes pagar la tarjeta", "2026-12-31T09:00:00",
                 R"({"kind":"monthly","every":1,"day":-1})", "Pagar la tarjeta"},
        LineCase{"el primer lunes de cada mes a las 10 reunión", "2027-01-04T10:00:00",
                 R"({"kind":"monthly","every":1,"week":1,"weekday":0})", "Reunión"},
        LineCase{"reunión de vecinos los primeros lunes de mes", "2027-01-04T09:00:00",
                 R"({"kind":"monthly","every":1,"week":1,"weekday":0})", "Reunión de vecinos"},
        LineCase{"cada mes el primer lunes reunión", "2027-01-04T09:00:00",
                 R"({"kind":"monthly","every":1,"week":1,"weekday":0})", "Reunión"},
        LineCase{"el último viernes de cada mes cerrar la caja", "2026-12-25T09:00:00",
                 R"({"kind":"monthly","every":1,"week":-1,"weekday":4})", "Cerrar la caja"},
        LineCase{"el segundo martes de cada mes club de lectura", "2027-01-12T09:00:00",
                 R"({"kind":"monthly","every":1,"week":2,"weekday":1})", "Club de lectura"},
        // every few months, from the day of the first time
        LineCase{"cada 3 meses revisar la caldera", "2026-12-17T09:00:00",
                 R"({"kind":"monthly","every":3,"day":17})", "Revisar la caldera"},
        LineCase{"cada 2 meses cortarme el pelo", "2026-12-17T09:00:00",
                 R"({"kind":"monthly","every":2,"day":17})", "Cortarme el pelo"},
        LineCase{"cada mes pagar", "2026-12-17T09:00:00", R"({"kind":"monthly","every":1,"day":17})",
                 "Pagar"},
        LineCase{"mensualmente revisar el extracto", "2026-12-17T09:00:00",
                 R"({"kind":"monthly","every":1,"day":17})", "Revisar el extracto"},
        LineCase{"cada mes desde el 3 de marzo gimnasio", "2027-03-03T09:00:00",
                 R"({"kind":"monthly","every":1,"day":3})", "Gimnasio"},
        // years
        LineCase{"cada año el 3 de marzo cumpleaños de Juan", "2027-03-03T09:00:00",
                 R"({"kind":"yearly","every":1,"month":3,"day":3})", "Cumpleaños de Juan"},
        LineCase{"todos los años el 12 de octubre fiesta del Pilar", "2027-10-12T09:00:00",
                 R"({"kind":"yearly","every":1,"month":10,"day":12})", "Fiesta del Pilar"},
        LineCase{"el 3 de marzo de cada año cumpleaños de Juan", "2027-03-03T09:00:00",
                 R"({"kind":"yearly","every":1,"month":3,"day":3})", "Cumpleaños de Juan"},
        LineCase{"cada 12 de octubre fiesta", "2027-10-12T09:00:00",
                 R"({"kind":"yearly","every":1,"month":10,"day":12})", "Fiesta"},
        LineCase{"felicitar a Juan todos los 3 de marzo", "2027-03-03T09:00:00",
                 R"({"kind":"yearly","every":1,"month":3,"day":3})", "Felicitar a Juan"},
        LineCase{"cada año el 24 de diciembre a las 20 cena", "2026-12-24T20:00:00",
                 R"({"kind":"yearly","every":1,"month":12,"day":24})", "Cena"},
        LineCase{"cada año renovar el seguro", "2026-12-17T09:00:00",
                 R"({"kind":"yearly","every":1,"month":12,"day":17})", "Renovar el seguro"},
        LineCase{"todos los años felicitar", "2026-12-17T09:00:00",
                 R"({"kind":"yearly","every":1,"month":12,"day":17})", "Felicitar"},
        LineCase{"cada 4 años el 29 de febrero bisiesto", "2027-02-28T09:00:00",
                 R"({"kind":"yearly","every":4,"month":2,"day":29})", "Bisiesto"},
        LineCase{"cada 4 años desde el 29/02/2028 bisiesto", "2028-02-29T09:00:00",
                 R"({"kind":"yearly","every":4,"month":2,"day":29})", "Bisiesto"},
        // an end: the whole day named
        LineCase{"cada día a las 8 hasta el 30 de junio tomar el antibiótico", "2026-12-17T08:00:00",
                 R"({"kind":"daily","every":1,"until":"2027-06-30T23:59:59"})", "Tomar el antibiótico"},
        LineCase{"cada día hasta el viernes pastilla", "2026-12-17T09:00:00",
                 R"({"kind":"daily","every":1,"until":"2026-12-18T23:59:59"})", "Pastilla"},
        LineCase{"cada mes hasta el 30 de junio pagar la letra del coche", "2026-12-17T09:00:00",
                 R"({"kind":"monthly","every":1,"day":17,"until":"2027-06-30T23:59:59"})",
                 "Pagar la letra del coche"},
        LineCase{"cada semana hasta el 31/12/2027 informe", "2026-12-17T09:00:00",
                 R"({"kind":"weekly","every":1,"weekdays":[3],"until":"2027-12-31T23:59:59"})", "Informe"},
        LineCase{"cada hora hasta mañana beber agua", "2026-12-16T11:30:00",
                 R"({"kind":"interval","every":60,"until":"2026-12-17T23:59:59"})", "Beber agua"},
        // year ends, month ends and leap years
        LineCase{"el día 1 de cada mes pagar", "2027-01-01T09:00:00",
                 R"({"kind":"monthly","every":1,"day":1})", "Pagar", "2026-12-31T12:00:00"},
        LineCase{"el último día de cada mes facturas", "2028-02-29T09:00:00",
                 R"({"kind":"monthly","every":1,"day":-1})", "Facturas", "2028-02-28T12:00:00"},
        LineCase{"cada mes el día 31 nómina", "2027-02-28T09:00:00",
                 R"({"kind":"monthly","every":1,"day":31})", "Nómina", "2027-01-31T10:00:00"},
        LineCase{"cada año el 29 de febrero bisiesto", "2027-02-28T09:00:00",
                 R"({"kind":"yearly","every":1,"month":2,"day":29})", "Bisiesto", "2026-03-01T12:00:00"}));

// What people write around the reminder: the request, the text before the time.
INSTANTIATE_TEST_SUITE_P(
    AsPeopleWrite, QuickLine,
    ::testing::Values(
        LineCase{"llamar a Ana mañana a las 9", "2026-12-17T09:00:00", nullptr, "Llamar a Ana"},
        LineCase{"comprar pan a las 7 de la tarde", "2026-12-16T19:00:00", nullptr, "Comprar pan"},
        LineCase{"llamar al médico el lunes a las 9", "2026-12-21T09:00:00", nullptr, "Llamar al médico"},
        LineCase{"cita con el dentista el 3 de marzo a las 10:30", "2027-03-03T10:30:00", nullptr,
                 "Cita con el dentista"},
        LineCase{"recuérdame llamar a Ana mañana", "2026-12-17T09:00:00", nullptr, "Llamar a Ana"},
        LineCase{"Recuérdame que mañana tengo dentista", "2026-12-17T09:00:00", nullptr, "Tengo dentista"},
        LineCase{"recuérdame mañana a las 9 que llame a Ana", "2026-12-17T09:00:00", nullptr, "Llame a Ana"},
        LineCase{"recuerdame de sacar la basura a las 9 pm", "2026-12-16T21:00:00", nullptr,
                 "Sacar la basura"},
        LineCase{"avísame en 20 minutos de sacar la pizza", "2026-12-16T10:50:00", nullptr, "Sacar la pizza"},
        LineCase{"recuérdame cada mes el día 1 pagar el alquiler", "2027-01-01T09:00:00",
                 R"({"kind":"monthly","every":1,"day":1})", "Pagar el alquiler"},
        LineCase{"recuérdame que los lunes hay que sacar la basura", "2026-12-21T09:00:00",
                 R"({"kind":"weekly","every":1,"weekdays":[0]})", "Hay que sacar la basura"},
        // the word inside a text is the text's
        LineCase{"mañana leer «recuérdame»", "2026-12-17T09:00:00", nullptr, "Leer «recuérdame»"}));

// Commas, colons and a joining «y» next to the removed words go with them, while the «y» in «pan y
// leche» stays. Runs of blanks shrink to one space, and the no-break space \xC2\xA0 and the wide
// space \xE3\x80\x80 count as blanks. The capital goes to the first letter even behind an opening
// mark, as in «¡Ánimo!», but not behind an emoji. Numbers that are not times remain in the text:
// 12.99 has no such minute, and «2-1» and «2 litros» are kept although the line has a day
// elsewhere.
INSTANTIATE_TEST_SUITE_P(
    Text, QuickLine,
    ::testing::Values(
        LineCase{"llamar a Ana, mañana a las 9", "2026-12-17T09:00:00", nullptr, "Llamar a Ana"},
        LineCase{"mañana, a las 9: llamar a Ana", "2026-12-17T09:00:00", nullptr, "Llamar a Ana"},
        LineCase{"¿mañana a las 9? llamar", "2026-12-17T09:00:00", nullptr, "Llamar"},
        LineCase{"comprar 2 litros de leche mañana", "2026-12-17T09:00:00", nullptr,
                 "Comprar 2 litros de leche"},
        LineCase{"pagar 12.99 al fontanero mañana", "2026-12-17T09:00:00", nullptr,
                 "Pagar 12.99 al fontanero"},
        LineCase{"  mañana   llamar \t a  Ana  ", "2026-12-17T09:00:00", nullptr, "Llamar a Ana"},
        LineCase{"mañana\xC2\xA0llamar a Ana\xE3\x80\x80", "2026-12-17T09:00:00", nullptr, "Llamar a Ana"},
        LineCase{"mañana ñoquis", "2026-12-17T09:00:00", nullptr, "Ñoquis"},
        LineCase{"«llamar a Ana» mañana", "2026-12-17T09:00:00", nullptr, "«Llamar a Ana»"},
        LineCase{"mañana: ¡ánimo!", "2026-12-17T09:00:00", nullptr, "¡Ánimo!"},
        LineCase{"mañana élite", "2026-12-17T09:00:00", nullptr, "Élite"},
        LineCase{"mañana 日本語の授業", "2026-12-17T09:00:00", nullptr, "日本語の授業"},
        LineCase{"mañana Llamar a ANA", "2026-12-17T09:00:00", nullptr, "Llamar a ANA"},
        LineCase{"ir a la playa mañana", "2026-12-17T09:00:00", nullptr, "Ir a la playa"},
        LineCase{"resultado 2-1 mañana", "2026-12-17T09:00:00", nullptr, "Resultado 2-1"},
        LineCase{"mañana a las 9 y llamar a Ana", "2026-12-17T09:00:00", nullptr, "Llamar a Ana"},
        LineCase{"llamar a Ana y mañana", "2026-12-17T09:00:00", nullptr, "Llamar a Ana"},
        LineCase{"mañana pan y leche", "2026-12-17T09:00:00", nullptr, "Pan y leche"},
        LineCase{"mañana cena con el equipo en casa", "2026-12-17T09:00:00", nullptr,
                 "Cena con el equipo en casa"},
        LineCase{"cada día 🐱 dar de comer al gato", "2026-12-17T09:00:00", R"({"kind":"daily","every":1})",
                 "🐱 dar de comer al gato"}));

// Daylight-saving days in Europe (29/03 and 25/10/2026) change nothing: times are the wall
// clock's, and a span is calendar arithmetic on it.
INSTANTIATE_TEST_SUITE_P(
    DaylightSaving, QuickLine,
    ::testing::Values(
        LineCase{"en 1 hora pan", "2026-03-29T02:30:00", nullptr, "Pan", "2026-03-29T01:30:00"},
        LineCase{"en 2 horas pan", "2026-03-29T03:30:00", nullptr, "Pan", "2026-03-29T01:30:00"},
        LineCase{"en 1 hora pan", "2026-10-25T03:30:00", nullptr, "Pan", "2026-10-25T02:30:00"},
        LineCase{"en 1 día pan", "2026-03-29T10:00:00", nullptr, "Pan", "2026-03-28T10:00:00"},
        LineCase{"mañana a las 2:30 pan", "2026-03-29T02:30:00", nullptr, "Pan", "2026-03-28T20:00:00"},
        LineCase{"mañana a las 2:30 pan", "2026-10-25T02:30:00", nullptr, "Pan", "2026-10-24T20:00:00"},
        LineCase{"a las 3 pan", "2026-03-29T03:00:00", nullptr, "Pan", "2026-03-29T01:59:00"},
        LineCase{"cada hora pan", "2026-10-25T02:00:00", R"({"kind":"interval","every":60})", "Pan",
                 "2026-10-25T01:00:00"},
        LineCase{"cada día a las 2:30 pan", "2026-03-29T02:30:00", R"({"kind":"daily","every":1})", "Pan",
                 "2026-03-28T03:00:00"},
        LineCase{"el domingo a las 2:30 pan", "2026-03-29T02:30:00", nullptr, "Pan", "2026-03-25T12:00:00"}));

// These rows bring their own current time, to cross the ends of months and years. From 31/12 at
// 23:50, 20 minutes lead to 00:10 on 01/01, and two days after 28/02/2028 is 01/03, because that
// February has 29 days. A single «el día 31» asked for on 01/02/2027 skips February and lands on
// 31/03. That differs from the monthly repeat on day 31, which takes the last day of a short
// month.
INSTANTIATE_TEST_SUITE_P(
    Calendar, QuickLine,
    ::testing::Values(
        LineCase{"en 20 minutos brindis", "2027-01-01T00:10:00", nullptr, "Brindis", "2026-12-31T23:50:00"},
        LineCase{"mañana resaca", "2027-01-01T09:00:00", nullptr, "Resaca", "2026-12-31T10:00:00"},
        LineCase{"pasado mañana marzo", "2028-03-01T09:00:00", nullptr, "Marzo", "2028-02-28T12:00:00"},
        LineCase{"el 29/02 bisiesto", "2028-02-29T09:00:00", nullptr, "Bisiesto", "2028-02-28T12:00:00"},
        LineCase{"el día 31 nómina", "2027-01-31T09:00:00", nullptr, "Nómina", "2027-01-01T12:00:00"},
        LineCase{"el día 31 nómina", "2027-03-31T09:00:00", nullptr, "Nómina", "2027-02-01T12:00:00"},
        LineCase{"el lunes informe", "2027-01-04T09:00:00", nullptr, "Informe", "2026-12-31T12:00:00"},
        LineCase{"a medianoche brindis", "2027-01-01T00:00:00", nullptr, "Brindis", "2026-12-31T12:00:00"}));

// Laid out like LineCase, with one message in place of the due time, the repeat and the text,
// since a refused line yields nothing else.
struct ErrorCase {
    // One row writes its line as two adjacent literals, broken after \xF1. A hex escape takes in
    // as many hex digits as follow, so the a of «ana» would otherwise become part of it. The
    // compiler joins the two pieces again, which leaves a single byte that is not valid UTF-8 in
    // the middle of the word.
    const char* line;
    // The message is compared as a whole, so its accents, quotation marks and full stop are part
    // of what is tested. Where it quotes the line, it gives the words that make up the faulty
    // piece and not the rest: «el 31/02», without «cena».
    const char* message;
    // The rows of the table leave this at NOW, and the dates in the messages count on it. With
    // another day, «hoy cena» would no longer name 16/12/2026, nor would «el lunes 25» be checked
    // against 25/12/2026.
    const char* now = NOW;
};

// Leaves out the time, unlike the overload for LineCase, as the rows below share the same one. The
// invalid bytes are escaped by print_line, so the test report itself stays readable text.
void PrintTo(const ErrorCase& c, std::ostream* os) {
    print_line(c.line, os);
}

// A separate fixture from QuickLine because its parameter type differs: a table of ErrorCase rows
// can be attached only to a test that takes them.
class QuickLineRefused : public ::testing::TestWithParam<ErrorCase> {};

// Two pieces of the same kind are refused instead of one being chosen, and the message quotes
// both: two days, two hours, two parts of the day, two repeats, two spans or two ends. A span goes
// with neither a day nor a repeat, and of the times just those after a span of days or longer are
// read, as the Spans rows show; minutes with «a las 9» are refused.
TEST_P(QuickLineRefused, SaysWhichPieceIsWrong) {
    const auto& c = GetParam();
    auto result = read_quick_line(c.line, at(c.now));
    // If the line was read after all, the message shows what it was taken for, which says more
    // than a bare failure. It is evaluated only in that case, so std::get does not throw when the
    // result is the expected error.
    ASSERT_TRUE(std::holds_alternative<QuickLineError>(result))
        << describe_quick_reminder(std::get<QuickReminder>(result), at(c.now));
    // Reached only when the variant holds an error, because the assertion above leaves the test
    // otherwise.
    EXPECT_EQ(std::get<QuickLineError>(result).message, c.message);
}

// A faulty date is reported before a missing text, as the bare «31/02» shows. An explicit day is
// not moved on when its time has gone: «hoy a las 8» is refused at 10:30, while «a las 9» alone
// goes to tomorrow. Limits apply after conversion: 17 hours are 1020 minutes, above 999, and 150
// weeks are 1050 days, above 999 too. An end before the first time is refused as well: with day 5,
// the first is 05/01/2027, later than an end on 1 January.
INSTANTIATE_TEST_SUITE_P(
    Errors, QuickLineRefused,
    ::testing::Values(
        ErrorCase{"el 31/02 cena", "La fecha «el 31/02» no existe."},
        ErrorCase{"31/02", "La fecha «31/02» no existe."},
        ErrorCase{"el 32 de enero cena", "La fecha «el 32 de enero» no existe."},
        ErrorCase{"el 29/02/2027 cena", "La fecha «el 29/02/2027» no existe."},
        ErrorCase{"el 12/13 cena", "La fecha «el 12/13» no existe."},
        ErrorCase{"el día 0 cobrar", "La fecha «el día 0» no existe."},
        ErrorCase{"el lunes 3 de marzo reunión",
                  "«el lunes 3 de marzo» no cuadra: el 03/03/2027 es miércoles."},
        ErrorCase{"el lunes 25 reunión", "«el lunes 25» no cuadra: el 25/12/2026 es viernes."},
        ErrorCase{"a las 25 cena", "La hora «a las 25» no existe."},
        ErrorCase{"mañana a las 24 cena", "La hora «a las 24» no existe."},
        ErrorCase{"25:00 cena", "La hora «25:00» no existe."},
        ErrorCase{"a las 9:75 cena", "La hora «a las 9:75» no existe."},
        ErrorCase{"a las 18 de la mañana cena", "La hora «a las 18 de la mañana» no existe."},
        ErrorCase{"a las 0 menos cuarto cena", "La hora «a las 0 menos cuarto» no existe."},
        ErrorCase{"", "Escribe qué hay que recordar y cuándo, como «mañana a las 9 llamar a Ana»."},
        ErrorCase{" \t ", "Escribe qué hay que recordar y cuándo, como «mañana a las 9 llamar a Ana»."},
        ErrorCase{"mañana a las 9", "Falta el texto: escribe qué hay que recordar."},
        ErrorCase{"mañana, ", "Falta el texto: escribe qué hay que recordar."},
        ErrorCase{"llamar a Ana", "Falta cuándo: escribe un día o una hora, como «mañana a las 9»."},
        ErrorCase{"hoy a las 8 cena", "El 16/12/2026 a las 08:00 ya ha pasado."},
        ErrorCase{"hoy cena", "El 16/12/2026 a las 09:00 ya ha pasado."},
        ErrorCase{"hoy por la mañana cena", "El 16/12/2026 a las 09:00 ya ha pasado."},
        ErrorCase{"24/12/2020 cena", "El 24/12/2020 a las 09:00 ya ha pasado."},
        ErrorCase{"el 16/12 cena", "El 16/12/2026 a las 09:00 ya ha pasado."},
        ErrorCase{"entre semana desde el 31/01/2026 fichar", "El 31/01/2026 ya ha pasado."},
        ErrorCase{"hoy mañana cena", "Hay dos días: «hoy» y «mañana»."},
        ErrorCase{"el lunes y el martes cena", "Hay dos días: «el lunes» y «el martes»."},
        ErrorCase{"los lunes el martes cena", "Hay dos días: «los lunes» y «el martes»."},
        ErrorCase{"a las 9 a las 10 cena", "Hay dos horas: «a las 9» y «a las 10»."},
        ErrorCase{"por la tarde por la noche cena",
                  "Hay dos momentos del día: «por la tarde» y «por la noche»."},
        ErrorCase{"cada 2 días los lunes regar", "Hay dos repeticiones: «cada 2 días» y «los lunes»."},
        ErrorCase{"en 20 minutos en 1 hora té", "Hay dos plazos: «en 20 minutos» y «en 1 hora»."},
        ErrorCase{"en 20 minutos mañana té", "«en 20 minutos» no puede ir con «mañana»."},
        ErrorCase{"a las 9 en 20 minutos té", "«en 20 minutos» no puede ir con «a las 9»."},
        ErrorCase{"cada día en 20 minutos té", "«en 20 minutos» no puede ir con «cada día»."},
        ErrorCase{"en 0 minutos té", "«en 0 minutos» no es posible: el número tiene que ser al menos 1."},
        ErrorCase{"cada 0 días regar", "«cada 0 días» no es posible: el número tiene que ser al menos 1."},
        ErrorCase{"cada 17 horas pienso", "«cada 17 horas» es demasiado: como mucho cada 999 minutos."},
        ErrorCase{"cada 1000 minutos algo", "«cada 1000 minutos» es demasiado: como mucho cada 999 minutos."},
        ErrorCase{"cada 1000 días algo", "«cada 1000 días» es demasiado: como mucho cada 999 días."},
        ErrorCase{"cada 150 semanas algo", "«cada 150 semanas» es demasiado: como mucho cada 999 días."},
        ErrorCase{
            "cada mes el lunes reunión",
            "«el lunes» no dice qué lunes del mes: escribe, por ejemplo, «el primer lunes de cada mes»."},
        ErrorCase{"cada año el lunes cena",
                  "«el lunes» no dice qué día del año: escribe la fecha, como «el 3 de marzo»."},
        ErrorCase{"el primer lunes reunión", "«el primer lunes» solo se entiende con «cada mes»."},
        ErrorCase{"el primer lunes del mes cada día reunión",
                  "«el primer lunes del mes» solo se entiende con «cada mes»."},
        ErrorCase{"cada mes el día 5 el primer lunes reunión",
                  "Hay dos días: «el primer lunes» y «el día 5»."},
        ErrorCase{"cada 1000 meses algo", "«cada 1000 meses» es demasiado: como mucho cada 999 meses."},
        ErrorCase{"cada 1000 años algo", "«cada 1000 años» es demasiado: como mucho cada 999 años."},
        ErrorCase{"cada 0 meses algo", "«cada 0 meses» no es posible: el número tiene que ser al menos 1."},
        ErrorCase{"cada 30 de febrero algo", "La fecha «30 de febrero» no existe."},
        ErrorCase{
            "llamar hasta el viernes",
            "«hasta el viernes» solo vale para lo que se repite, como «cada día a las 8 hasta el viernes»."},
        ErrorCase{"cada mes el día 5 hasta el 1 de enero pagar",
                  "«hasta el 1 de enero» llega antes de la primera vez, el 05/01/2027 a las 09:00."},
        ErrorCase{"cada día hasta el viernes hasta el sábado pastilla",
                  "Hay dos finales: «hasta el viernes» y «hasta el sábado»."},
        ErrorCase{"cada día hasta el 31/02 pastilla", "La fecha «hasta el 31/02» no existe."},
        // days gone by are refused, never left in the text
        ErrorCase{"ayer llamar a Ana", "«ayer» ya ha pasado."},
        ErrorCase{"llamar a Ana ayer", "«ayer» ya ha pasado."},
        ErrorCase{"anteayer llamar a Ana", "«anteayer» ya ha pasado."},
        ErrorCase{"antes de ayer llamar", "«antes de ayer» ya ha pasado."},
        ErrorCase{"el lunes pasado llamar", "«el lunes pasado» ya ha pasado."},
        ErrorCase{"la semana pasada llamar", "«la semana pasada» ya ha pasado."},
        ErrorCase{"hace 3 días llamar", "«hace 3 días» ya ha pasado."},
        ErrorCase{"cada día hasta ayer pastilla", "«ayer» ya ha pasado."},
        ErrorCase{"a las 13 pm cena", "La hora «a las 13 pm» no existe."},
        ErrorCase{"a las 0 am cena", "La hora «a las 0 am» no existe."},
        ErrorCase{"cada 30 segundos parpadear",
                  "«cada 30 segundos» no se puede: los recordatorios van al minuto."},
        ErrorCase{"en 30 segundos salir", "«en 30 segundos» no se puede: los recordatorios van al minuto."},
        ErrorCase{"en 999999999 semanas algo", "«en 999999999 semanas» queda demasiado lejos."},
        ErrorCase{"en 4000000 días algo", "«en 4000000 días» queda demasiado lejos."},
        ErrorCase{"ma\xF1"
                  "ana cena",
                  "La línea tiene bytes que no son texto UTF-8."},
        ErrorCase{"mañana cena \xC3", "La línea tiene bytes que no son texto UTF-8."}));

// Holds the typed line and the summary expected for it. There is no current time in the row,
// because the test uses NOW for reading and for describing.
struct DescribeCase {
    const char* line;
    // Three parts joined by a middle dot: the day with its time, the repeat, and the text in «».
    // The comparison is exact, so accents matter: the daily form is expected as «Cada dia», and
    // the monthly one as «Cada mes (día 1)».
    const char* shown;
};

// Overloads are chosen by parameter type, so the new row type needs its own, or the report would
// show raw bytes in place of the line.
void PrintTo(const DescribeCase& c, std::ostream* os) {
    print_line(c.line, os);
}

class QuickLineShown : public ::testing::TestWithParam<DescribeCase> {};

// Runs the reader and the description in a row, so a row here fails as well if its line is read
// differently. The tables above then help to tell which of the two changed.
TEST_P(QuickLineShown, NamesTheDayTheRepeatAndTheText) {
    const auto& c = GetParam();
    auto result = read_quick_line(c.line, at(NOW));
    // Stops before the reading is used below; on failure the message gives the reason the reader
    // had for refusing the line.
    ASSERT_TRUE(std::holds_alternative<QuickReminder>(result)) << std::get<QuickLineError>(result).message;
    // Passes the same moment that the line was read with. The words «Hoy» and «Mañana» are
    // relative to it, so another value here could name a different day for the same due time.
    EXPECT_EQ(describe_quick_reminder(std::get<QuickReminder>(result), at(NOW)), c.shown);
}

// The distance in days picks the form: 0 is «Hoy», 1 is «Mañana», 2 to 6 is the name of the
// weekday, and from 7 on the full date with its year. Tuesday 22/12 is 6 days away and shows as
// «Martes, 22/12», while Wednesday 23/12 is 7 days away and shows as «23/12/2026», since the name
// of today's weekday would be unclear. An interval is shown in its stored minutes, so 2 hours
// appear as «Cada 120 min».
INSTANTIATE_TEST_SUITE_P(
    Descriptions, QuickLineShown,
    ::testing::Values(
        DescribeCase{"mañana 9:00 llamar a Ana", "Mañana, 17/12 09:00 · Una vez · «Llamar a Ana»"},
        DescribeCase{"a las 20 cena", "Hoy, 16/12 20:00 · Una vez · «Cena»"},
        DescribeCase{"pasado mañana cena", "Viernes, 18/12 09:00 · Una vez · «Cena»"},
        DescribeCase{"el sábado cena", "Sábado, 19/12 09:00 · Una vez · «Cena»"},
        DescribeCase{"el martes cena", "Martes, 22/12 09:00 · Una vez · «Cena»"},
        DescribeCase{"el miércoles cena", "23/12/2026 09:00 · Una vez · «Cena»"},
        DescribeCase{"el 1/1 cena", "01/01/2027 09:00 · Una vez · «Cena»"},
        DescribeCase{"cada día a las 8 pastilla", "Mañana, 17/12 08:00 · Cada dia · «Pastilla»"},
        DescribeCase{"cada 3 días regar", "Mañana, 17/12 09:00 · Cada 3 dias · «Regar»"},
        DescribeCase{"cada 2 horas agua", "Hoy, 16/12 12:30 · Cada 120 min · «Agua»"},
        DescribeCase{"los lunes y jueves gimnasio", "Mañana, 17/12 09:00 · Semanal (Lun, Jue) · «Gimnasio»"},
        DescribeCase{"el día 1 de cada mes alquiler", "01/01/2027 09:00 · Cada mes (día 1) · «Alquiler»"},
        DescribeCase{"el último viernes de cada mes caja",
                     "25/12/2026 09:00 · Cada mes (último viernes) · «Caja»"},
        DescribeCase{"cada año el 3 de marzo cumpleaños",
                     "03/03/2027 09:00 · Cada año (3 mar) · «Cumpleaños»"},
        DescribeCase{"cada día a las 8 hasta el 30 de junio antibiótico",
                     "Mañana, 17/12 08:00 · Cada dia hasta 30/06/2027 · «Antibiótico»"}));

// Near midnight a few minutes can change the date, so dividing the elapsed time by 24 hours would
// give the wrong word. What counts is the difference between the two calendar dates.
TEST(QuickLineShown, CountsDaysByTheCalendarNotByHours) {
    // Built directly, without the reader, in the order text, due time, repeat. The empty repeat is
    // what is shown as «Una vez».
    QuickReminder r{"Cena", at("2026-12-17T00:10:00"), std::nullopt};
    // From 23:50 to 00:10 is only 20 minutes, yet the date goes from 16/12 to 17/12, so the answer
    // is «Mañana».
    EXPECT_EQ(describe_quick_reminder(r, at("2026-12-16T23:50:00")),
              "Mañana, 17/12 00:10 · Una vez · «Cena»");
    // The same reminder seen from the first minute of 17/12: now both dates agree and it is «Hoy».
    EXPECT_EQ(describe_quick_reminder(r, at("2026-12-17T00:00:00")), "Hoy, 17/12 00:10 · Una vez · «Cena»");
}

} // namespace
} // namespace wobblet
