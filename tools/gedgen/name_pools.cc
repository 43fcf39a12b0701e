/*
 * Holds the fixed word lists from which the generator draws, and builds the larger surname list
 * from them. The accessors for first names, places, occupations, streets and phrases return views
 * of constant arrays, while Surnames() returns one shared vector made on its first call. Callers
 * pick entries by position, so inserting, removing or reordering entries changes the file a given
 * seed produces. A letter new to these lists also needs an ANSEL form in the line encoder, or it
 * is written as '?' there.
 */
#include "name_pools.h"

#include <array>

namespace {

// These 167 names come first in the finished list, at positions 0 to 166. Some contain spaces or
// an apostrophe, such as "van der Berg" and "O'Brien", so a surname is not always one word. GEDCOM
// puts the surname between slashes, so a name added here must not contain one.
constexpr std::string_view kWrittenSurnames[] = {
    "Smith",      "Johnson",      "Williams",    "Brown",      "Jones",      "Miller",
    "Davis",      "Wilson",       "Anderson",    "Taylor",     "Thomas",     "Moore",
    "Martin",     "Jackson",      "Thompson",    "White",      "Harris",     "Clark",
    "Lewis",      "Robinson",     "Walker",      "Young",      "Allen",      "King",
    "Wright",     "Scott",        "Green",       "Baker",      "Adams",      "Nelson",
    "Hill",       "Campbell",     "Mitchell",    "Roberts",    "Carter",     "Phillips",
    "Evans",      "Turner",       "Parker",      "Collins",    "Edwards",    "Stewart",
    "Morris",     "Murphy",       "Cook",        "Rogers",     "Morgan",     "Cooper",
    "Peterson",   "Reed",         "Bailey",      "Bell",       "Kelly",      "Howard",
    "Ward",       "Cox",          "Richardson",  "Wood",       "Watson",     "Brooks",
    "Bennett",    "Gray",         "Hughes",      "Price",      "Sanders",    "Myers",
    "Long",       "Ross",         "Foster",      "Müller",     "Schröder",   "Köhler",
    "Weiß",       "Schäfer",      "Böhm",        "Krüger",     "Jäger",      "Sørensen",
    "Jørgensen",  "Ødegård",      "Åberg",       "Söderström", "Löfgren",    "Öberg",
    "Nuñez",      "Muñoz",        "Peña",        "Ibáñez",     "Gómez",      "Pérez",
    "Martínez",   "Rodríguez",    "García",      "Hernández",  "López",      "González",
    "Sánchez",    "Gonçalves",    "Conceição",   "Araújo",     "Lefèvre",    "Bénard",
    "Dubois",     "Girard",       "Leclère",     "Côté",       "Gagné",      "Bérubé",
    "Lévesque",   "Fortin",       "Łukasiewicz", "Wiśniewski", "Kowalczyk",  "Dąbrowski",
    "Zieliński",  "Woźniak",      "Nowak",       "Kamiński",   "Dvořák",     "Novák",
    "Černý",      "Svoboda",      "Procházka",   "Kučera",     "Horváth",    "Nagy",
    "Tóth",       "Szabó",        "Kovács",      "Varga",      "Németh",     "Rossi",
    "Russo",      "Ferrari",      "Esposito",    "Bianchi",    "Romano",     "Colombo",
    "Ricci",      "O'Brien",      "O'Connor",    "MacDonald",  "McLeod",     "Fitzgerald",
    "de la Cruz", "van der Berg", "de Vries",    "van Dijk",   "Bakker",     "Janssen",
    "Visser",     "Smit",         "Meijer",      "Virtanen",   "Korhonen",   "Mäkinen",
    "Nieminen",   "Hämäläinen",   "Järvinen",    "Eriksson",   "Karlsson",   "Nilsson",
    "Larsson",    "Olsson",       "Persson",     "Svensson",   "Gustafsson",
};

// Each stem is joined with each ending, so one more stem adds eight surnames and moves every
// surname built from a later stem by eight positions.
constexpr std::string_view kStems[] = {
    "Lind",  "Berg", "Holm", "Sund",  "Falk",  "Dahl",  "Ek",   "Ström", "Nord",  "Sjö",
    "Björk", "Hag",  "Lund", "Wall",  "Ros",   "Stein", "Brun", "Hart",  "Kirch", "Wald",
    "Feld",  "Hof",  "Ash",  "Black", "Stone", "Wood",  "Hay",  "Mill",  "Brook", "Clay",
    "Fair",  "Gold", "Kron", "Fors",  "Moss",  "Grön",  "Hed",  "Alm",   "Bäck",  "Lilje",
};

// The empty ending keeps the bare stem as a surname. "Lind" therefore gives Lind, Linder,
// Lindmann, Lindgren, Lindqvist, Lindström, Lindley and Lindford, in that order.
constexpr std::string_view kEndings[] = {"", "er", "mann", "gren", "qvist", "ström", "ley", "ford"};

// A person stores only the position of the first name, in 16 bits, so this list and the female one
// must stay below 65,536 entries. The position means nothing without the person's sex, which
// decides the list it belongs to.
constexpr std::string_view kMaleNames[] = {
    "John",     "William", "James",  "George",   "Charles",  "Thomas",    "Henry",  "Robert",
    "Edward",   "Joseph",  "Samuel", "David",    "Richard",  "Peter",     "Daniel", "Frederick",
    "Albert",   "Arthur",  "Walter", "Harold",   "Johann",   "Friedrich", "Karl",   "Heinrich",
    "Wilhelm",  "Jürgen",  "Søren",  "Björn",    "Lars",     "Anders",    "Olof",   "Nils",
    "José",     "Andrés",  "Jesús",  "Joaquín",  "François", "Jérôme",    "René",   "Émile",
    "André",    "Łukasz",  "Paweł",  "Wojciech", "Jiří",     "Tomáš",     "László", "Ferenc",
    "Giovanni", "Niccolò", "Seán",   "Eoin",     "Matti",    "Jussi",     "Pieter", "Jan",
};

// Has 56 entries like the male list, but nothing depends on equal lengths, because the draw uses
// the size of the list chosen for the person.
constexpr std::string_view kFemaleNames[] = {
    "Mary",      "Elizabeth",  "Sarah",   "Margaret",  "Anna",    "Emma",     "Alice",  "Catherine",
    "Jane",      "Ellen",      "Martha",  "Hannah",    "Ruth",    "Dorothy",  "Helen",  "Florence",
    "Edith",     "Clara",      "Louise",  "Rose",      "Maria",   "Johanna",  "Greta",  "Käthe",
    "Sofie",     "Ingrid",     "Åsa",     "Märta",     "Kerstin", "Birgitta", "Astrid", "Solveig",
    "María",     "Inés",       "Lucía",   "Begoña",    "Renée",   "Hélène",   "Zoë",    "Cécile",
    "Françoise", "Małgorzata", "Zofia",   "Agnieszka", "Věra",    "Zuzana",   "Ilona",  "Erzsébet",
    "Giulia",    "Chiara",     "Siobhán", "Aoife",     "Aino",    "Liisa",    "Femke",  "Anneke",
};

// Parts are separated by a comma and a space, from the smallest area to the largest. The rows for
// the USA have four parts because they name county and state, so code that splits a place cannot
// count on three.
constexpr std::string_view kPlaces[] = {
    "Uppsala, Uppland, Sweden",
    "Malmö, Skåne, Sweden",
    "Göteborg, Västergötland, Sweden",
    "Örebro, Närke, Sweden",
    "Aarhus, Jylland, Denmark",
    "Odense, Fyn, Denmark",
    "Bergen, Hordaland, Norway",
    "Tromsø, Troms, Norway",
    "Zürich, Zürich, Switzerland",
    "Genève, Genève, Switzerland",
    "München, Bayern, Germany",
    "Köln, Nordrhein-Westfalen, Germany",
    "Lübeck, Schleswig-Holstein, Germany",
    "Dresden, Sachsen, Germany",
    "Lyon, Rhône, France",
    "Besançon, Doubs, France",
    "Nîmes, Gard, France",
    "Québec, Québec, Canada",
    "Montréal, Québec, Canada",
    "Kraków, Małopolskie, Poland",
    "Łódź, Łódzkie, Poland",
    "Gdańsk, Pomorskie, Poland",
    "Brno, Jihomoravský kraj, Czech Republic",
    "Plzeň, Plzeňský kraj, Czech Republic",
    "Pécs, Baranya, Hungary",
    "Győr, Győr-Moson-Sopron, Hungary",
    "Córdoba, Andalucía, Spain",
    "León, Castilla y León, Spain",
    "São Paulo, São Paulo, Brazil",
    "Braga, Minho, Portugal",
    "Cork, County Cork, Ireland",
    "Galway, County Galway, Ireland",
    "York, Yorkshire, England",
    "Bristol, Gloucestershire, England",
    "Norwich, Norfolk, England",
    "Inverness, Highland, Scotland",
    "Boston, Suffolk, Massachusetts, USA",
    "Albany, Albany, New York, USA",
    "Springfield, Sangamon, Illinois, USA",
    "Savannah, Chatham, Georgia, USA",
    "Tampere, Pirkanmaa, Finland",
    "Jyväskylä, Keski-Suomi, Finland",
    "Utrecht, Utrecht, Netherlands",
    "Leeuwarden, Friesland, Netherlands",
    "Napoli, Campania, Italy",
    "Forlì, Emilia-Romagna, Italy",
};

// Plain ASCII throughout, so these texts have the same bytes in UTF-8 and ANSEL. Miller, Baker and
// Cooper are surnames too, so a text search in a generated file can match either use.
constexpr std::string_view kOccupations[] = {
    "Farmer",         "Labourer",       "Blacksmith",  "Carpenter",  "Miller",    "Weaver",
    "Shoemaker",      "Tailor",         "Baker",       "Butcher",    "Teacher",   "Clergyman",
    "Merchant",       "Sailor",         "Fisherman",   "Miner",      "Innkeeper", "Seamstress",
    "Housekeeper",    "Midwife",        "Clerk",       "Engineer",   "Physician", "Nurse",
    "Stonemason",     "Cooper",         "Wheelwright", "Saddler",    "Soldier",   "Postmaster",
    "Railway worker", "Schoolmistress", "Glassblower", "Bookbinder", "Brewer",    "Forester",
};

// Street names only, without house numbers. Several carry letters outside ASCII, such as the ß in
// "Hauptstraße", and so exercise the character conversion.
constexpr std::string_view kStreets[] = {
    "Mill Street",   "Church Lane", "High Street",   "Station Road",   "Kungsgatan",
    "Storgatan",     "Hauptstraße", "Bahnhofstraße", "Rue de la Paix", "Rue Saint-Honoré",
    "Calle Mayor",   "Ulica Długa", "Váci utca",     "Via Roma",       "Main Street",
    "Market Square", "Fiskargatan", "Østergade",     "Nørregade",      "Dorpsstraat",
};

// Each phrase is a complete sentence that makes sense alone, so phrases can be joined in any order
// with a space between them. Some speak of "he" or "she", but nothing in the list marks which sex
// a phrase suits.
constexpr std::string_view kNotePhrases[] = {
    "The family emigrated after the harvest failed for the third year in a row.",
    "According to the parish register the baptism took place at home because of a storm.",
    "A letter kept by a granddaughter mentions the farm by the river and its old mill.",
    "The census lists a servant and two lodgers in the same household.",
    "The surname is also written with a different spelling in the church books.",
    "He served for several years before returning to work on the family farm.",
    "She ran the shop alone after her husband's death and raised five children.",
    "The gravestone was restored by descendants and still stands in the old churchyard.",
    "Military records give his height, the colour of his eyes and his regiment.",
    "The marriage banns were read three times in both parishes.",
    "Family tradition holds that the house was built by his grandfather.",
    "The estate inventory lists tools, two cows, a spinning wheel and a Bible.",
    "Their eldest son took over the smithy, while the younger ones moved to the city.",
    "A photograph from the wedding shows the whole family in front of the church.",
    "The passenger list names the ship, the port of departure and the date of arrival.",
    "Her diary describes the long winter and the hardships of the journey.",
};

// Puts the written names first, then 40 stems times 8 endings, 487 entries in all. With stems and
// endings counted from 0, a built name is at 167 + 8 * stem + ending: "Lind" is at 167 and "Berg"
// at 175. Duplicates stay in: "Wood" and "Miller" are both written and built, so each has two
// positions and twice the chance in an even draw.
std::vector<std::string> BuildSurnames() {
  std::vector<std::string> names(std::begin(kWrittenSurnames), std::end(kWrittenSurnames));
  for (const std::string_view stem : kStems) {
    for (const std::string_view ending : kEndings) {
      // Both halves are turned into std::string because there is no operator+ for two string
      // views.
      names.push_back(std::string(stem) + std::string(ending));
    }
  }
  return names;
}

}  // namespace

const std::vector<std::string>& Surnames() {
  // A local static is initialised once, even if several threads make the first call together.
  // Later calls return the same vector, so references to its names stay valid while the program
  // runs.
  static const std::vector<std::string> names = BuildSurnames();
  return names;
}

// The span takes its length from the array, so adding a row needs no count to be updated. The
// arrays have static storage, so the views do not dangle.
std::span<const std::string_view> MaleNames() { return kMaleNames; }
std::span<const std::string_view> FemaleNames() { return kFemaleNames; }
std::span<const std::string_view> Places() { return kPlaces; }
std::span<const std::string_view> Occupations() { return kOccupations; }
std::span<const std::string_view> Streets() { return kStreets; }
std::span<const std::string_view> NotePhrases() { return kNotePhrases; }
