-- Loads a session, makes sure VT_Trisep is the first insert of its track (unless KIND is none),
-- sets every control of the plug-in to its default and then the listed ones through Ardour's
-- controls, optionally exports inside this process, saves and closes.
-- usage: ardour7-lua setup.lua SESSION_DIR SESSION_NAME LV2|VST3|none[:stems] EXPORT_DIR|- ['Label=value' ...]
--   ':stems' inserts VT_Trisep Stems instead.
dofile(os.getenv("ARDOUR_CHECK_LUA") .. "/lib.lua")
local dir, name, expdir = arg[1], arg[2], arg[4]
local kind, variant = string.match(arg[3], "^([^:]+):?(.*)$")
assert(load_session(dir, name), "load_session failed")
-- See make_session.lua: no reference to the session's objects may outlive this function.
local function setup()
  local t = first_track()
  if kind ~= "none" then
    -- With strict I/O off, Ardour 7.3 gives all eight outputs of VT_Trisep Stems to the track's
    -- panner, which mixes them into the track's two: strict I/O keeps the main pair only.
    if variant == "stems" then assert(t:set_strict_io(true), "set_strict_io failed") end
    local proc, pi = find_trisep(t)
    if proc == nil then
      local id, ptype = plugin_id(kind, variant)
      proc = ARDOUR.LuaAPI.new_plugin(Session, id, ptype, "")
      assert(not proc:isnil(), "new_plugin returned nil: is the plug-in found on its path?")
      assert(t:add_processor_by_index(proc, 0, nil, true) == 0, "add_processor_by_index failed")
      pi = proc:to_insert()
      print("ADDED " .. kind)
    end
    assert(ARDOUR.PluginType.name(pi:type()) == kind, "insert is not " .. kind)
    print_insert_info(proc, pi)
    print_controls(proc, "INSERTED")
    local settings = parse_settings(5)
    for _, c in ipairs(trisep_controls(proc)) do
      if not HOST_CONTROLS[c.label] then
        local v = wanted_value(c, settings[c.label] or "default")
        c.ctrl:set_value(v, PBD.GroupControlDisposition.NoGroup)
        settings[c.label] = nil
      end
    end
    for label, _ in pairs(settings) do error("no control labelled '" .. label .. "'") end
    -- let the engine run so that the values reach the plug-in (LV2: patch:Set through its atom port)
    ARDOUR.LuaAPI.wait_for_process_callback(20, 2000)
    sleep(0.5)
    print_controls(proc, "SET")
    print("LATENCY track=" .. t:signal_latency() .. " worst_route=" .. Session:worst_route_latency())
  end

  if expdir ~= "-" then
    local e = Session:simple_export()
    assert(e:set_preset(os.getenv("ARDOUR_CHECK_PRESET_ID")), "export preset not found")
    e:set_folder(expdir)
    e:set_name("inprocess")
    e:set_range(Session:current_start_sample(), Session:current_end_sample())
    print("EXPORT run_export=" .. tostring(e:run_export()) .. " -> " .. expdir)
  end

  Session:save_state("", false, false, false, false, false)
  print("SAVED")
end
setup()
collectgarbage()
close_session()
