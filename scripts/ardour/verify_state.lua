-- Loads a saved session in a new process and prints, for every control of VT_Trisep, the value
-- Ardour reads back next to the value expected (the listed ones, every other at its default).
-- usage: ardour7-lua verify_state.lua SESSION_DIR SESSION_NAME ['Label=value' ...]
dofile(os.getenv("ARDOUR_CHECK_LUA") .. "/lib.lua")
local dir, name = arg[1], arg[2]
assert(load_session(dir, name), "load_session failed")
-- See make_session.lua: no reference to the session's objects may outlive this function.
local function verify()
  local proc, pi = find_trisep(first_track())
  assert(proc, "VT_Trisep not found on the track after the reload")
  print_insert_info(proc, pi)
  -- a few cycles, for whatever the plug-in reports through its outputs
  ARDOUR.LuaAPI.wait_for_process_callback(20, 2000)
  sleep(0.5)
  local settings = parse_settings(3)
  local fails, checked = 0, 0
  for _, c in ipairs(trisep_controls(proc)) do
    if not HOST_CONTROLS[c.label] then
      local want = wanted_value(c, settings[c.label] or "default")
      local got = c.ctrl:get_value()
      local ok = math.abs(got - want) <= 1e-4 * math.max(1, math.abs(want))
      checked = checked + 1
      if not ok then fails = fails + 1 end
      print(string.format("STATE %-4s %-18s got=%-12.6g want=%-12.6g", ok and "ok" or "FAIL",
        "'" .. c.label .. "'", got, want))
    end
  end
  print(string.format("STATE RESULT checked=%d mismatching=%d", checked, fails))
end
verify()
collectgarbage()
close_session()
