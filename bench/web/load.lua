-- wrk script of bench/web/load.sh and of the load test of tests/site: pages of the database
-- LOAD_DB through lighttpd, each response checked to be the whole page that was asked for.
--
-- The mix of pages (LOAD_MIX, weights in percent; the default "person:75,ancestors:24,everyone:1"):
--   person     the person page of a random person of the sample (a few KiB);
--   ancestors  the list of that person's ancestors, names only (a few KiB);
--   everyone   the list of every person of the database, names only. With 100,000 people this
--              page is about 7 MiB and takes a few hundred times as long as a person page, so
--              one request in a hundred already makes it a large share of the work.
--
-- The sample (LOAD_NAMES): a file of lines "<id> TAB <title> [TAB <title> ...]", the people
-- that are asked for, each with the heading its page may carry: the person's name as the pages
-- write it, from every version of the database that may be in place while the load runs (a
-- database replaced during the load has an old and a new version). LOAD_TOTAL is the number of
-- people the everyone page must count.
--
-- A response counts as failed when it has another status than 200, is not a complete page (it
-- must end with "</body></html>"), or is lost to a socket error. It counts as wrong when it is a
-- complete page but not the one asked for: a person page or list whose title is not a name of
-- the requested person, whose forms carry another identifier, an everyone page with another
-- title or count, the error page. After the run, done() prints the figures and ends wrk with
-- status 1 when any response failed or was wrong.
--
-- Each thread must hold exactly one connection (wrk -t N -c N): wrk does not say which request a
-- response answers, but on a single connection without pipelining responses come in the order of
-- the requests, so a thread checks each response against the request it made last.

local db = os.getenv("LOAD_DB") or "load"
local names_file = os.getenv("LOAD_NAMES")
local total = os.getenv("LOAD_TOTAL")
local mix_text = os.getenv("LOAD_MIX") or "person:75,ancestors:24,everyone:1"
local title_of_everyone = os.getenv("LOAD_EVERYONE_TITLE") or "List of all people"
local total_line = "<p>Number of people: " .. (total or "?") .. "</p>"
-- The title of the list of ancestors names its view in front of the person.
local ancestors_prefix = "Ancestors of "

local threads = {}

function setup(thread)
  thread:set("id", #threads + 1)
  table.insert(threads, thread)
end

-- The mix as a list of {kind, cumulative weight}.
local function parse_mix(text)
  local mix, sum = {}, 0
  for kind, weight in string.gmatch(text, "(%a+):(%d+)") do
    sum = sum + tonumber(weight)
    table.insert(mix, {kind, sum})
  end
  return mix, sum
end

function init(args)
  math.randomseed(1000 + id)
  failed, wrong, answered = 0, 0, 0
  wrong_examples = ""
  people = {}   -- the sample's identifiers
  titles = {}   -- identifier -> set of acceptable titles
  local file = assert(io.open(assert(names_file, "LOAD_NAMES is not set"), "r"))
  for line in file:lines() do
    local fields = {}
    for field in string.gmatch(line, "[^\t]+") do table.insert(fields, field) end
    if #fields >= 2 then
      local accepted = {}
      for i = 2, #fields do accepted[fields[i]] = true end
      table.insert(people, fields[1])
      titles[fields[1]] = accepted
    end
  end
  file:close()
  assert(#people > 0, "no people in " .. names_file)
  mix, mix_sum = parse_mix(mix_text)
  pending = nil
end

function request()
  local pick, kind = math.random(1, mix_sum), "person"
  for _, entry in ipairs(mix) do
    if pick <= entry[2] then kind = entry[1]; break end
  end
  local person = people[math.random(1, #people)]
  pending = {kind = kind, person = person}
  local query
  if kind == "everyone" then
    query = "D=" .. db .. "&V=E"
  elseif kind == "ancestors" then
    query = "D=" .. db .. "&P=" .. person .. "&V=A"
  else
    query = "D=" .. db .. "&P=" .. person
  end
  return wrk.format("GET", "/cgi-bin/tolvar.cmd?" .. query)
end

-- The page's title: the text between "<title>" and "</title>", without the line break in front;
-- for a person, the name in front of the life span.
local function title_of(body)
  local title = string.match(body, "<title>\r?\n?(.-)</title>")
  if title == nil then return nil end
  return (string.gsub(title, "&nbsp;&nbsp;.*$", ""))
end

-- Why the complete page `body` is not the page `asked` for; nil when it is.
local function wrong_because(asked, body)
  local title = title_of(body)
  if asked.kind == "everyone" then
    if title ~= title_of_everyone then return "title " .. tostring(title) end
    if total and not string.find(body, total_line, 1, true) then return "count" end
    return nil
  end
  if title ~= nil and asked.kind == "ancestors" then
    if string.sub(title, 1, #ancestors_prefix) ~= ancestors_prefix then
      return "title " .. title
    end
    title = string.sub(title, #ancestors_prefix + 1)
  end
  if title == nil or not titles[asked.person][title] then
    return "title " .. tostring(title)
  end
  local carried = string.match(body, '<input type=hidden name="P" value="([^"]*)">')
  if carried ~= asked.person then return "identifier " .. tostring(carried) end
  return nil
end

function response(status, headers, body)
  answered = answered + 1
  local asked = pending
  pending = nil
  if status ~= 200 or string.sub(body, -16) ~= "</body></html>\r\n" then
    failed = failed + 1
    return
  end
  local why = "no request"
  if asked then why = wrong_because(asked, body) end
  if why then
    wrong = wrong + 1
    if wrong <= 3 then
      wrong_examples = wrong_examples .. string.format("  %s %s: %s\n", asked and asked.kind or "?",
                                                       asked and asked.person or "?", why)
    end
  end
end

function done(summary, latency, requests)
  local failed_total, wrong_total, answered_total, examples = 0, 0, 0, ""
  for _, thread in ipairs(threads) do
    failed_total = failed_total + thread:get("failed")
    wrong_total = wrong_total + thread:get("wrong")
    answered_total = answered_total + thread:get("answered")
    examples = examples .. thread:get("wrong_examples")
  end
  local errors = summary.errors
  local socket_errors = errors.connect + errors.read + errors.write + errors.timeout
  local seconds = summary.duration / 1e6
  io.write(string.format("requests:            %d in %.1f s\n", summary.requests, seconds))
  io.write(string.format("requests per second: %.1f\n", summary.requests / seconds))
  io.write(string.format("latency median:      %.2f ms\n", latency:percentile(50) / 1000))
  io.write(string.format("latency 99th pct:    %.2f ms\n", latency:percentile(99) / 1000))
  io.write(string.format("failed responses:    %d (bad status or incomplete page %d of %d, "
                         .. "socket errors %d: connect %d, read %d, write %d, timeout %d)\n",
                         failed_total + socket_errors, failed_total, answered_total,
                         socket_errors, errors.connect, errors.read, errors.write,
                         errors.timeout))
  io.write(string.format("wrong responses:     %d\n", wrong_total))
  if examples ~= "" then io.write("wrong pages, the first three of each thread:\n" .. examples) end
  io.flush()
  if failed_total + socket_errors + wrong_total > 0 or answered_total == 0 then os.exit(1) end
end
