-- wrk script of bench/web/load.sh: each request asks for the person page of a random person
-- I1 .. I<people> of the database "load"; a reply counts as failed unless it has status 200
-- and a whole page (ending in </body></html>).
local people = tonumber(os.getenv("LOAD_PEOPLE") or "100000")
local threads = {}

function setup(thread)
  thread:set("id", #threads + 1)
  table.insert(threads, thread)
end

function init(args)
  math.randomseed(1000 + id)
  failed = 0
  answered = 0
end

function request()
  return wrk.format("GET", "/cgi-bin/tolvar.cmd?D=load&P=I" .. math.random(1, people))
end

function response(status, headers, body)
  answered = answered + 1
  if status ~= 200 or not string.find(body, "</body></html>\r\n$") then
    failed = failed + 1
  end
end

function done(summary, latency, requests)
  local failed, answered = 0, 0
  for _, thread in ipairs(threads) do
    failed = failed + thread:get("failed")
    answered = answered + thread:get("answered")
  end
  local errors = summary.errors
  local socket_errors = errors.connect + errors.read + errors.write + errors.timeout
  io.write(string.format("requests:            %d in %.1f s\n", summary.requests,
                         summary.duration / 1e6))
  io.write(string.format("requests per second: %.1f\n", summary.requests / (summary.duration / 1e6)))
  io.write(string.format("latency median:      %.2f ms\n", latency:percentile(50) / 1000))
  io.write(string.format("latency 99th pct:    %.2f ms\n", latency:percentile(99) / 1000))
  io.write(string.format("failed requests:     %d (bad status or incomplete page %d of %d, "
                         .. "socket errors %d)\n", failed + socket_errors, failed, answered,
                         socket_errors))
end
