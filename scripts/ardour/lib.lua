-- Helpers shared by the Ardour scripts of scripts/host-check-ardour (loaded with dofile).
LV2_URI = "https://vantoke.example/plugins/vt_trisep"
VST3_UID = "ABCDEF019182FAEB566B6170566B7472"
-- VT_Trisep Stems: plug-in code Vkts (src/plugin/CMakeLists.txt), from which JUCE derives the id.
STEMS_LV2_URI = "https://vantoke.example/plugins/vt_trisep_stems"
STEMS_VST3_UID = "ABCDEF019182FAEB566B6170566B7473"

-- Controls of the host, not of the plug-in: left alone when settings are applied and checked.
HOST_CONTROLS = { ["Free Wheeling"] = true, ["Enabled"] = true, ["Bypass"] = true }

-- kind: LV2 or VST3; variant: "stems" for VT_Trisep Stems, else VT_Trisep
function plugin_id(kind, variant)
  local stems = variant == "stems"
  if kind == "LV2" then return stems and STEMS_LV2_URI or LV2_URI, ARDOUR.PluginType.LV2 end
  if kind == "VST3" then return stems and STEMS_VST3_UID or VST3_UID, ARDOUR.PluginType.VST3 end
  error("kind must be LV2 or VST3")
end

function first_track()
  for t in Session:get_tracks():iter() do return t end
  error("no track in session")
end

-- the first VT_Trisep insert on the route, or nil
function find_trisep(route)
  local i = 0
  while true do
    local proc = route:nth_plugin(i)
    if proc:isnil() then return nil end
    local pi = proc:to_insert()
    if string.find(pi:plugin(0):name(), "Trisep") then return proc, pi end
    i = i + 1
  end
end

-- Every automation control of the insert: plug-in parameters (VST3, LV2 ports) and LV2 patch
-- properties, sorted by id.
function trisep_controls(proc)
  local res = {}
  local auto = proc:to_automatable()
  for p in auto:all_automatable_params():iter() do
    local ac = auto:automation_control(p, false)
    if not ac:isnil() then
      local d = ac:desc()
      local kind = "other"
      if p:type() == ARDOUR.AutomationType.PluginAutomation then kind = "param"
      elseif p:type() == ARDOUR.AutomationType.PluginPropertyAutomation then kind = "property" end
      res[#res + 1] = { label = d.label, ctrl = ac, kind = kind, id = p:id(),
                        lower = d.lower, upper = d.upper, normal = d.normal }
    end
  end
  table.sort(res, function(a, b) return a.id < b.id end)
  return res
end

-- 'min', 'max', 'default' or a number in the control's own units (VST3: normalised 0..1)
function wanted_value(c, v)
  if v == "min" then return c.lower end
  if v == "max" then return c.upper end
  if v == "default" then return c.normal end
  return assert(tonumber(v), "bad value '" .. tostring(v) .. "'")
end

-- {label = value} from 'Label=value' arguments, from index `first` on
function parse_settings(first)
  local s = {}
  for i = first, #arg do
    local label, v = string.match(arg[i], "^(.-)=(.*)$")
    assert(label, "expected Label=value, got '" .. arg[i] .. "'")
    s[label] = v
  end
  return s
end

function print_controls(proc, tag)
  for _, c in ipairs(trisep_controls(proc)) do
    print(string.format("%s %-8s id=%-10d %-18s value=%-10.4f range=[%g..%g] default=%g", tag,
      c.kind, c.id, "'" .. c.label .. "'", c.ctrl:get_value(), c.lower, c.upper, c.normal))
  end
end

function print_insert_info(proc, pi)
  local p = pi:plugin(0)
  print(string.format("INSERT name=%s type=%s natural_in=%d natural_out=%d in=%d out=%d",
    p:name(), ARDOUR.PluginType.name(pi:type()), pi:natural_input_streams():n_audio(),
    pi:natural_output_streams():n_audio(), proc:input_streams():n_audio(),
    proc:output_streams():n_audio()))
  print(string.format("LATENCY insert=%d effective=%d", pi:signal_latency(),
    proc:to_latent():effective_latency()))
end
