/*
 * Draws one world per frame with OpenGL into offscreen targets and, if asked, copies the result to
 * the window. Render builds the UI list, collects the scene's meshes, draws the sun's shadow maps,
 * then the sky, opaque meshes, decals, transparent meshes and effects, and lays the UI over the
 * scaled result. The steps share sceneMeshes_, lightDir_, lightColor_ and shadowState_, which must
 * be filled in that order. GPU copies of meshes and textures are cached by id and version and
 * dropped some time after their owners are gone. A GL context must be current throughout,
 * destruction included.
 */
#include "engine/render/detail/GlRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/platform/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/DecalProjector.h"
#include "engine/render/Effects.h"
#include "engine/render/EnabledList.h"
#include "engine/render/Light.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/ScenePass.h"
#include "engine/render/Texture.h"
#include "engine/render/UiDrawList.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"

namespace engine::render_detail {
namespace {

// Must equal the size of the uPoint arrays in kLightingGlsl; SetLighting cuts its list of lights
// to this number.
constexpr int kMaxPointLights = 8;

// Shared by the lit and decal programs: sun with cascaded shadows, hemisphere ambient, point lights.
const char* kLightingGlsl = R"(
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uSkyTop;
uniform int uPointCount;
uniform vec3 uPointPos[8];
uniform vec3 uPointColor[8];
uniform float uPointRange[8];
uniform sampler2DArrayShadow uShadowMap;
uniform int uCascades;
uniform float uSplits[4];
uniform float uTexelWorld[4];
uniform mat4 uLightViewProj[4];
uniform float uShadowStrength;
uniform float uShadowDistance;
uniform vec3 uCameraPos;
uniform vec3 uCameraForward;

float ShadowAt(vec3 world, vec3 n, float ndl) {
  if (uCascades == 0) return 1.0;
  float depth = dot(world - uCameraPos, uCameraForward);
  if (depth > uShadowDistance) return 1.0;
  int c = 0;
  for (int i = 0; i < uCascades - 1; ++i) if (depth > uSplits[i]) c = i + 1;
  vec3 p = world + n * uTexelWorld[c] * 1.5;
  vec4 lp = uLightViewProj[c] * vec4(p, 1.0);
  vec3 s = lp.xyz / lp.w * 0.5 + 0.5;
  if (s.x <= 0.0 || s.x >= 1.0 || s.y <= 0.0 || s.y >= 1.0 || s.z >= 1.0) return 1.0;
  float bias = 0.0008 + 0.0015 * (1.0 - ndl);
  vec2 texel = 1.0 / vec2(textureSize(uShadowMap, 0).xy);
  float sum = 0.0;
  for (int y = -1; y <= 1; ++y)
    for (int x = -1; x <= 1; ++x)
      sum += texture(uShadowMap, vec4(s.xy + vec2(x, y) * texel, float(c), s.z - bias));
  float lit = sum / 9.0;
  // Fade out over the last tenth of the shadow distance.
  float fade = clamp((uShadowDistance - depth) / (uShadowDistance * 0.1), 0.0, 1.0);
  return mix(1.0, lit, fade);
}

vec3 Lighting(vec3 world, vec3 n, bool receive) {
  float ndl = max(dot(n, -uLightDir), 0.0);
  float shadow = receive ? ShadowAt(world, n, ndl) : 1.0;
  vec3 ambient = uAmbient * (0.85 + 0.3 * (n.y * 0.5 + 0.5)) + uSkyTop * 0.12 * max(n.y, 0.0);
  vec3 light = ambient + uLightColor * ndl * mix(1.0 - uShadowStrength, 1.0, shadow);
  for (int i = 0; i < uPointCount; ++i) {
    vec3 d = uPointPos[i] - world;
    float dist = length(d);
    float att = clamp(1.0 - dist / uPointRange[i], 0.0, 1.0);
    light += uPointColor[i] * att * att * max(dot(n, d / max(dist, 1e-4)), 0.0);
  }
  return light;
}
)";

// Shared by the lit, decal and UI model programs, which differ in their fragment stage and in the
// matrix passed as uViewProj. The normal is flat, not interpolated, and MeshFor gives all three
// corners of a triangle the same one.
const char* kMeshVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uModel;
uniform mat3 uNormalMat;
uniform mat4 uViewProj;
out vec3 vWorld;
flat out vec3 vNormal;
out vec2 vUv;
void main() {
  vec4 w = uModel * vec4(aPos, 1.0);
  vWorld = w.xyz;
  vNormal = normalize(uNormalMat * aNormal);
  vUv = aUv;
  gl_Position = uViewProj * w;
}
)";

// Build joins this head, the lighting code and a main function in that order. The version line has
// to be the very first text of the result, both for GLSL and for the prefix test in ForThisGl.
const char* kLitFsHead = R"(#version 330 core
in vec3 vWorld;
flat in vec3 vNormal;
in vec2 vUv;
uniform vec4 uColor;
uniform vec3 uEmission;
uniform bool uUnlit;
uniform bool uHasTex;
uniform bool uReceive;
uniform sampler2D uTex;
out vec4 fragColor;
)";
// Emission is added after the lighting, so it shows in full shadow too. An unlit material skips
// the lighting but still gets its texture and emission.
const char* kLitFsMain = R"(
void main() {
  vec4 base = uColor;
  if (uHasTex) base *= texture(uTex, vUv);
  vec3 rgb = uUnlit ? base.rgb : base.rgb * Lighting(vWorld, normalize(vNormal), uReceive);
  fragColor = vec4(rgb + uEmission, base.a);
}
)";

const char* kDecalFsHead = R"(#version 330 core
in vec3 vWorld;
flat in vec3 vNormal;
in vec2 vUv;
uniform mat4 uWorldToDecal;
uniform vec3 uDecalForward;
uniform vec4 uColor;
uniform bool uHasTex;
uniform sampler2D uTex;
uniform float uFadeStart;
uniform float uFadeEnd;
out vec4 fragColor;
)";
// The decal is drawn by drawing the receiving mesh again and keeping the fragments inside the
// decal's box, which is the cube from -0.5 to 0.5 in decal space. The angle is 0 where the surface
// faces the projection head on, and the decal fades between the two limits. The limits are kept
// 0.01 apart because smoothstep needs distinct edges: 60 and 60 become 60 and 60.01.
const char* kDecalFsMain = R"(
void main() {
  vec3 l = (uWorldToDecal * vec4(vWorld, 1.0)).xyz;
  if (any(greaterThan(abs(l), vec3(0.5)))) discard;
  vec3 n = normalize(vNormal);
  float angle = degrees(acos(clamp(dot(n, -uDecalForward), -1.0, 1.0)));
  float fade = 1.0 - smoothstep(uFadeStart, max(uFadeEnd, uFadeStart + 0.01), angle);
  vec4 c = uColor;
  if (uHasTex) c *= texture(uTex, l.xy + 0.5);
  else c.a *= smoothstep(0.5, 0.3, length(l.xy));
  c.a *= fade;
  if (c.a <= 0.002) discard;
  fragColor = vec4(c.rgb * Lighting(vWorld, n, true), c.a);
}
)";

// Here uViewProj is the matrix of one cascade, seen from the light.
const char* kShadowVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
uniform mat4 uModel;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * uModel * vec4(aPos, 1.0); }
)";
// Writes no colour, since the shadow framebuffer has depth alone.
const char* kShadowFs = R"(#version 330 core
void main() {}
)";

// Makes one triangle that covers the screen without a vertex buffer: ids 0, 1 and 2 give (-1, -1),
// (3, -1) and (-1, 3), and the parts outside are clipped.
const char* kSkyVs = R"(#version 330 core
out vec2 vNdc;
void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  vNdc = p;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";
// Turns each pixel back into a world direction by way of a point on the far plane, then colours it
// by the direction's height. The exponent 0.55 leaves the horizon colour quickly: at t = 0.25 the
// mix is already about 0.47 toward the top. Below the horizon the colour darkens to 0.82 of
// itself, reached at t = -0.25.
const char* kSkyFs = R"(#version 330 core
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec3 uCameraPos;
uniform vec3 uTop;
uniform vec3 uHorizon;
out vec4 fragColor;
void main() {
  vec4 p = uInvViewProj * vec4(vNdc, 1.0, 1.0);
  vec3 dir = normalize(p.xyz / p.w - uCameraPos);
  float t = dir.y;
  vec3 c = t > 0.0 ? mix(uHorizon, uTop, pow(t, 0.55)) : mix(uHorizon, uHorizon * 0.82, min(-t * 4.0, 1.0));
  fragColor = vec4(c, 1.0);
}
)";

// Models inside overlay canvases: a fixed key light from the upper front-left
// (screen space: x right, y up, z away from the viewer) over a flat ambient,
// so faces read apart whatever the scene's lights are.
const char* kUiMeshFsMain = R"(
const vec3 kToKey = normalize(vec3(-0.3, 0.75, -0.6));
void main() {
  vec4 base = uColor;
  if (uHasTex) base *= texture(uTex, vUv);
  float key = max(dot(normalize(vNormal), kToKey), 0.0);
  vec3 rgb = uUnlit ? base.rgb : base.rgb * (0.45 + 0.6 * key);
  fragColor = vec4(rgb + uEmission, base.a);
}
)";

// Lines, trails, particles and the UI: positioned, textured, coloured vertices.
const char* kDynVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";
// DrawDynamic sets uMode. Modes 0 and 3 do not read uTex, so their callers pass texture 0.
const char* kDynFs = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform int uMode;  // 0 colour, 1 texture, 2 texture alpha as coverage, 3 soft round sprite
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
  vec4 c = vColor;
  if (uMode == 1) c *= texture(uTex, vUv);
  else if (uMode == 2) c.a *= texture(uTex, vUv).a;
  else if (uMode == 3) c.a *= smoothstep(0.5, 0.3, length(vUv - 0.5));
  if (c.a <= 0.002) discard;
  fragColor = c;
}
)";

// The sources are written for GL 3.3 core; GL ES 3.0 (WebGL 2) reads the same
// bodies under its own version line with default precisions.
std::string ForThisGl(const std::string& src) {
#ifdef __EMSCRIPTEN__
  const std::string desktop = "#version 330 core";
  // Text that does not begin with the desktop version line is returned unchanged.
  if (src.rfind(desktop, 0) == 0) {
    return "#version 300 es\nprecision highp float;\nprecision highp int;\n"
           "precision highp sampler2DArrayShadow;\nprecision highp sampler2DArray;" +
           src.substr(desktop.size());
  }
#endif
  return src;
}

// Returns 0 and fills log on failure; otherwise the caller owns the shader object and has to
// delete it.
GLuint Compile(GLenum kind, const std::string& source, std::string& log) {
  std::string src = ForThisGl(source);
  GLuint s = glCreateShader(kind);
  const char* p = src.c_str();
  glShaderSource(s, 1, &p, nullptr);
  glCompileShader(s);
  GLint okFlag = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &okFlag);
  if (!okFlag) {
    char buf[2048];
    glGetShaderInfoLog(s, sizeof buf, nullptr, buf);
    log = buf;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// Logs the stage that failed under the program's name. After a failed link prog.id stays set, and
// the destructor of GlRenderer deletes it.
bool Link(Program& prog, const std::string& vs, const std::string& fs, const char* name) {
  std::string log;
  GLuint v = Compile(GL_VERTEX_SHADER, vs, log);
  // The fragment stage is skipped after a failed vertex stage, so log keeps the first error.
  GLuint f = v ? Compile(GL_FRAGMENT_SHADER, fs, log) : 0;
  if (!v || !f) {
    Debug::LogError(std::string("cannot compile the ") + name + " shader: " + log);
    if (v) glDeleteShader(v);
    return false;
  }
  prog.id = glCreateProgram();
  glAttachShader(prog.id, v);
  glAttachShader(prog.id, f);
  glLinkProgram(prog.id);
  // A shader attached to a program lives on until the program goes, so both can be given up right
  // after linking.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint okFlag = 0;
  glGetProgramiv(prog.id, GL_LINK_STATUS, &okFlag);
  if (!okFlag) {
    char buf[2048];
    glGetProgramInfoLog(prog.id, sizeof buf, nullptr, buf);
    Debug::LogError(std::string("cannot link the ") + name + " shader: " + buf);
    return false;
  }
  return true;
}

// Used to filter the EnabledList loops. A component without an object, or whose object has no
// scene, counts as outside the world.
bool InWorld(const Component* c, const World& world) {
  GameObject* go = c->gameObject();
  return go && go->scene() && go->scene()->world() == &world;
}

// These helpers write to the program currently in use, so glUseProgram(p.id) has to come first.
// GL_FALSE means no transpose, as Matrix4x4 is stored by columns already.
void SetMat4(Program& p, const char* name, const Matrix4x4& m) { glUniformMatrix4fv(p.Loc(name), 1, GL_FALSE, m.m); }
void SetVec3(Program& p, const char* name, Vector3 v) { glUniform3f(p.Loc(name), v.x, v.y, v.z); }
void SetRgb(Program& p, const char* name, Color c) { glUniform3f(p.Loc(name), c.r, c.g, c.b); }
void SetRgba(Program& p, const char* name, Color c) { glUniform4f(p.Loc(name), c.r, c.g, c.b, c.a); }

// The normal matrix of a model matrix: inverse transpose of its upper 3x3.
void NormalMatrix(const Matrix4x4& model, float out[9]) {
  Matrix4x4 inv = model.inverse();
  for (int c = 0; c < 3; ++c) {
    // Reading inv(c, r) for row r and column c does the transpose. With a scale of (2, 1, 1) the x
    // part of a normal is halved, which keeps normals perpendicular to stretched faces. The result
    // is not of unit length; the vertex shader normalizes it.
    for (int r = 0; r < 3; ++r) out[c * 3 + r] = inv(c, r);
  }
}

Matrix4x4 ModelOf(const Transform* t) { return Matrix4x4::TRS(t->position(), t->rotation(), t->lossyScale()); }

// Moves the eight corners of a box and takes the range they span. The bits of i pick the corner,
// so i = 5 means hi.x, lo.y, hi.z. A turned box gets a looser range than the mesh itself, which is
// fine for rejecting what cannot touch. The first corner sets both outputs, so they need no
// starting value.
void WorldBounds(const Matrix4x4& model, Vector3 lo, Vector3 hi, Vector3& outLo, Vector3& outHi) {
  for (int i = 0; i < 8; ++i) {
    Vector3 p = model.MultiplyPoint3x4({(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z});
    outLo = i ? Vector3::Min(outLo, p) : p;
    outHi = i ? Vector3::Max(outHi, p) : p;
  }
}

}  // namespace

// Also remembers -1 for uniforms the linker removed, and GL ignores writes to location -1. That
// lets SetLighting serve programs that do not use all of its values.
GLint Program::Loc(const char* name) {
  auto it = locations.find(name);
  if (it != locations.end()) return it->second;
  GLint l = glGetUniformLocation(id, name);
  locations.emplace(name, l);
  return l;
}

// Makes the target anew when its size or sample count changes and otherwise returns at once, so it
// can be called every frame. withDepth is not part of the comparison and must stay the same for a
// given target. After a rebuild the new framebuffer is left bound.
void Target::Ensure(int w, int h, int s, bool withDepth) {
  if (fbo && w == width && h == height && s == samples) return;
  Release();
  width = w, height = h, samples = s;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glGenRenderbuffers(1, &color);
  glBindRenderbuffer(GL_RENDERBUFFER, color);
  if (s > 1) glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_RGBA8, w, h);
  else glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
  if (withDepth) {
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    if (s > 1) glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_DEPTH_COMPONENT24, w, h);
    else glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
  }
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    Debug::LogError("render target " + std::to_string(w) + "x" + std::to_string(h) + " is incomplete");
  }
}

// Clearing the handles makes a second call harmless and makes the next Ensure build again.
void Target::Release() {
  if (fbo) glDeleteFramebuffers(1, &fbo);
  if (color) glDeleteRenderbuffers(1, &color);
  if (depth) glDeleteRenderbuffers(1, &depth);
  fbo = color = depth = 0;
  width = height = samples = 0;
}

GlRenderer::GlRenderer() { ok_ = Build(); }

// Stops at the first program that fails. What was made up to then is deleted by the destructor,
// which tests the handles for 0.
bool GlRenderer::Build() {
  std::string lighting = kLightingGlsl;
  if (!Link(lit_, kMeshVs, kLitFsHead + lighting + kLitFsMain, "lit") ||
      !Link(decal_, kMeshVs, kDecalFsHead + lighting + kDecalFsMain, "decal") ||
      !Link(shadow_, kShadowVs, kShadowFs, "shadow") || !Link(sky_, kSkyVs, kSkyFs, "sky") ||
      !Link(dyn_, kDynVs, kDynFs, "vertex colour") ||
      !Link(uiMesh_, kMeshVs, kLitFsHead + std::string(kUiMeshFsMain), "UI model")) {
    return false;
  }
  // The core profile needs a vertex array bound even for the sky triangle, which has no vertex
  // data.
  glGenVertexArrays(1, &emptyVao_);
  glGenVertexArrays(1, &dynVao_);
  glGenBuffers(1, &dynVbo_);
  glGenBuffers(1, &dynEbo_);
  glBindVertexArray(dynVao_);
  glBindBuffer(GL_ARRAY_BUFFER, dynVbo_);
  // The vertex array remembers the index buffer, so DrawDynamic only has to bind dynVao_ to get it
  // back. The GL_ARRAY_BUFFER binding is not remembered and is set again there.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, dynEbo_);
  // DynVertex is nine floats: position at 0, uv at 3, colour at 5. The brace lists in DrawEffects
  // and DrawUi follow the same order.
  const GLsizei stride = sizeof(DynVertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(5 * sizeof(float)));
  glBindVertexArray(0);
  GLenum err = glGetError();
  if (err != GL_NO_ERROR) {
    Debug::LogError("GL error " + std::to_string(err) + " while setting up the renderer");
    return false;
  }
  return true;
}

GlRenderer::~GlRenderer() {
  for (auto& [id, m] : meshes_) {
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vbo);
  }
  for (auto& [id, t] : textures_) glDeleteTextures(1, &t.id);
  for (Program* p : {&lit_, &shadow_, &sky_, &dyn_, &decal_, &uiMesh_}) {
    if (p->id) glDeleteProgram(p->id);
  }
  msaa_.Release();
  scene_.Release();
  output_.Release();
  if (shadowTex_) glDeleteTextures(1, &shadowTex_);
  if (shadowFbo_) glDeleteFramebuffers(1, &shadowFbo_);
  if (dynVao_) glDeleteVertexArrays(1, &dynVao_);
  if (emptyVao_) glDeleteVertexArrays(1, &emptyVao_);
  if (dynVbo_) glDeleteBuffers(1, &dynVbo_);
  if (dynEbo_) glDeleteBuffers(1, &dynEbo_);
}

// Returns the GPU copy of a mesh and uploads it when the id is new or the version has moved on.
// The copy has no index buffer: each triangle becomes three vertices of eight floats, so a box of
// 12 triangles takes 36 vertices. Only a weak reference to the mesh is kept, so the cache does not
// hold it alive.
GlRenderer::GpuMesh& GlRenderer::MeshFor(const std::shared_ptr<const Mesh>& mesh) {
  GpuMesh& g = meshes_[mesh->id()];
  if (g.vao && g.version == mesh->version()) return g;
  if (!g.vao) {
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
  }
  g.version = mesh->version();
  g.owner = mesh;
  // Every corner gets its face's normal: the flat-shaded look.
  std::vector<float> data;
  data.reserve(mesh->triangles.size() * 8);
  // A uv list of the wrong length is ignored as a whole, and every corner gets a default
  // coordinate.
  bool hasUv = mesh->uv.size() == mesh->vertices.size();
  for (std::size_t t = 0; t + 2 < mesh->triangles.size(); t += 3) {
    std::uint32_t idx[3] = {mesh->triangles[t], mesh->triangles[t + 1], mesh->triangles[t + 2]};
    // A triangle with an index past the vertices is left out; a remainder of one or two indices at
    // the end never enters the loop.
    if (idx[0] >= mesh->vertices.size() || idx[1] >= mesh->vertices.size() || idx[2] >= mesh->vertices.size()) continue;
    Vector3 a = mesh->vertices[idx[0]], b = mesh->vertices[idx[1]], c = mesh->vertices[idx[2]];
    Vector3 n = Vector3::Cross(b - a, c - a).normalized();
    for (std::uint32_t i : idx) {
      Vector3 p = mesh->vertices[i];
      Vector2 uv = hasUv ? mesh->uv[i] : Vector2();
      data.insert(data.end(), {p.x, p.y, p.z, n.x, n.y, n.z, uv.x, uv.y});
    }
  }
  g.count = static_cast<GLsizei>(data.size() / 8);
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
  const GLsizei stride = 8 * sizeof(float);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
  glBindVertexArray(0);
  return g;
}

// Returns the GL texture for an image, uploading it on a new id or version. It binds the texture
// only while uploading, so callers bind the result themselves. Filter and wrap are read at upload,
// so changing them on a texture already drawn takes effect after MarkChanged.
GLuint GlRenderer::TextureFor(const std::shared_ptr<Texture>& texture) {
  GpuTexture& g = textures_[texture->id()];
  if (g.id && g.version == texture->version()) return g.id;
  if (!g.id) glGenTextures(1, &g.id);
  g.version = texture->version();
  g.owner = texture;
  glBindTexture(GL_TEXTURE_2D, g.id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture->width(), texture->height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
               texture->pixels().empty() ? nullptr : texture->pixels().data());
  GLint filter = texture->filterLinear ? GL_LINEAR : GL_NEAREST;
  GLint wrap = texture->repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  // No mipmaps are made, so the minifying filter must be a plain one; GL's default expects mipmaps
  // and would leave the texture incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  return g.id;
}

// Frees the GL objects of meshes and textures whose last owner is gone. An id is not given out
// again, so such an entry could not be asked for any more.
void GlRenderer::PurgeCaches() {
  for (auto it = meshes_.begin(); it != meshes_.end();) {
    if (it->second.owner.expired()) {
      glDeleteVertexArrays(1, &it->second.vao);
      glDeleteBuffers(1, &it->second.vbo);
      it = meshes_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = textures_.begin(); it != textures_.end();) {
    if (it->second.owner.expired()) {
      glDeleteTextures(1, &it->second.id);
      it = textures_.erase(it);
    } else {
      ++it;
    }
  }
}

// Draws the scene's depth from the sun once per cascade, each into its own layer of one array
// texture, and leaves the matrices, split depths and texel sizes in shadowState_ for SetLighting.
// sceneMeshes_ must be collected first. It changes the framebuffer and viewport, so Render sets
// both again afterwards.
void GlRenderer::DrawShadows(const Camera& cam, Vector3 lightDir) {
  RenderSettings& rs = RenderSettings::Active();
  int n = rs.shadowCascades, size = rs.shadowMapSize;
  if (!shadowTex_ || shadowSize_ != size || shadowLayers_ != n) {
    if (!shadowTex_) glGenTextures(1, &shadowTex_);
    if (!shadowFbo_) glGenFramebuffers(1, &shadowFbo_);
    glBindTexture(GL_TEXTURE_2D_ARRAY, shadowTex_);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_DEPTH_COMPONENT24, size, size, n, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                 nullptr);  // GL ES takes 24-bit depth only as unsigned int
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // A sampler2DArrayShadow needs this mode: a lookup then returns how far the given depth passes
    // the test against the map, not the depth itself.
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    shadowSize_ = size;
    shadowLayers_ = n;
  }
  // Split the camera's depth range up to the shadow distance: half even, half logarithmic.
  float nearP = cam.nearClipPlane, farP = std::min(rs.shadowDistance, cam.farClipPlane);
  float bounds[5];
  bounds[0] = nearP;
  for (int i = 1; i <= n; ++i) {
    float f = static_cast<float>(i) / n;
    // For near 1, far 40 and two cascades, the middle bound is half of 6.32 (logarithmic) plus
    // half of 20.5 (even), about 13.4. The logarithm gives near shadows finer texels, and the even
    // part keeps the first slice from becoming too thin. The near plane must be above 0.
    float logS = nearP * std::pow(farP / nearP, f), linS = nearP + (farP - nearP) * f;
    bounds[i] = 0.5f * logS + 0.5f * linS;
  }
  Transform* ct = cam.transform();
  float tanY = std::tan(cam.fieldOfView * 0.5f * Mathf::Deg2Rad), tanX = tanY * cam.aspect();
  // A light that shines almost straight up or down is nearly parallel to the up vector, which
  // would leave the rotation undefined, so forward takes its place.
  Quaternion lightRot = Quaternion::LookRotation(lightDir, std::fabs(lightDir.y) > 0.99f ? Vector3::forward() : Vector3::up());
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  glViewport(0, 0, size, size);
  glUseProgram(shadow_.id);
  // Both sides of a face cast shadow, so open shapes such as the plane do so from either side.
  glDisable(GL_CULL_FACE);
  glEnable(GL_POLYGON_OFFSET_FILL);
  // Pushes the stored depths slightly away from the light, which keeps a lit surface from
  // shadowing itself.
  glPolygonOffset(2.0f, 4.0f);
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  shadowState_.cascades = n;
  for (int c = 0; c < n; ++c) {
    // A sphere around the slice keeps the map's size steady as the camera turns.
    Vector3 centre;
    Vector3 corners[8];
    for (int i = 0; i < 8; ++i) {
      // Bits 0 and 1 pick the side, bit 2 the near or far end of the slice. The half width at
      // depth d is tanX * d, so the far corners lie further out.
      float d = (i & 4) ? bounds[c + 1] : bounds[c];
      Vector3 local((i & 1 ? 1 : -1) * tanX * d, (i & 2 ? 1 : -1) * tanY * d, d);
      corners[i] = ct->position() + ct->rotation() * local;
      centre += corners[i] / 8.0f;
    }
    float radius = 0;
    for (Vector3 p : corners) radius = std::max(radius, Vector3::Distance(p, centre));
    // Rounds up to the next sixteenth, so 10.01 becomes 10.0625. This absorbs small rounding
    // differences between frames that would otherwise change the texel size and undo the snapping
    // below.
    radius = std::ceil(radius * 16.0f) / 16.0f;
    float texel = 2 * radius / static_cast<float>(size);
    // Snap to whole texels in light space so shadows do not shimmer.
    Vector3 ls = Quaternion::Inverse(lightRot) * centre;
    // Only x and y are snapped. The z axis runs along the light and does not shift the picture in
    // the map.
    ls.x = std::floor(ls.x / texel) * texel;
    ls.y = std::floor(ls.y / texel) * texel;
    centre = lightRot * ls;
    // The extra 60 units let objects between the sun and the slice cast into it. With radius 10
    // the eye stands 70 back, the far plane is at 80, and the sphere fills 60 to 80.
    const float backOff = radius + 60.0f;
    Matrix4x4 view = Matrix4x4::View(centre - lightDir * backOff, lightRot);
    Matrix4x4 proj = Matrix4x4::Ortho(-radius, radius, -radius, radius, 0.1f, backOff + radius);
    shadowState_.viewProj[c] = proj * view;
    // The far end of the slice; ShadowAt moves on to the next cascade beyond it.
    shadowState_.splits[c] = bounds[c + 1];
    shadowState_.texelWorld[c] = texel;
    glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, shadowTex_, 0, c);
    const GLenum none = GL_NONE;  // glDrawBuffer is not in GL ES
    // Without a colour attachment the draw and read buffers are set to none, as desktop GL may
    // otherwise call the framebuffer incomplete.
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    glClear(GL_DEPTH_BUFFER_BIT);
    SetMat4(shadow_, "uViewProj", shadowState_.viewProj[c]);
    for (MeshRenderer* r : sceneMeshes_) {
      if (!r->castShadows) continue;
      // Goes by the material's flags alone, so a renderer that is see-through because of its tint
      // still casts a full shadow.
      if (r->material && (r->material->transparent || r->material->unlit)) continue;
      GpuMesh& g = MeshFor(r->sharedMesh());
      SetMat4(shadow_, "uModel", ModelOf(r->transform()));
      glBindVertexArray(g.vao);
      glDrawArrays(GL_TRIANGLES, 0, g.count);
      ++stats.drawCalls;
    }
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
  stats.shadowCascades = n;
}

// Uploads what kLightingGlsl reads. The program must already be in use, and shadowState_ must
// belong to this frame: with 0 cascades the shader takes every point as lit.
void GlRenderer::SetLighting(Program& p, World& world, const Camera& cam) {
  RenderSettings& rs = RenderSettings::Active();
  SetVec3(p, "uLightDir", lightDir_);
  SetRgb(p, "uLightColor", lightColor_);
  SetRgb(p, "uAmbient", rs.ambientColor);
  SetRgb(p, "uSkyTop", rs.skyTopColor);
  // The point lights nearest the camera.
  std::vector<Light*> points;
  for (Light* l : EnabledList<Light>()) {
    // The shader divides by the range, so lights without one are left out.
    if (l->type == LightType::Point && InWorld(l, world) && l->range > 0) points.push_back(l);
  }
  Vector3 camPos = cam.transform()->position();
  // Nearest first, so the cut to kMaxPointLights drops the farthest.
  std::sort(points.begin(), points.end(), [&](Light* a, Light* b) {
    return (a->transform()->position() - camPos).sqrMagnitude() < (b->transform()->position() - camPos).sqrMagnitude();
  });
  int count = std::min<int>(kMaxPointLights, static_cast<int>(points.size()));
  glUniform1i(p.Loc("uPointCount"), count);
  for (int i = 0; i < count; ++i) {
    std::string idx = "[" + std::to_string(i) + "]";
    Vector3 pos = points[i]->transform()->position();
    Color c = points[i]->color * points[i]->intensity;
    glUniform3f(p.Loc(("uPointPos" + idx).c_str()), pos.x, pos.y, pos.z);
    glUniform3f(p.Loc(("uPointColor" + idx).c_str()), c.r, c.g, c.b);
    glUniform1f(p.Loc(("uPointRange" + idx).c_str()), points[i]->range);
  }
  glUniform1i(p.Loc("uCascades"), shadowState_.cascades);
  glUniform1fv(p.Loc("uSplits"), 4, shadowState_.splits);
  glUniform1fv(p.Loc("uTexelWorld"), 4, shadowState_.texelWorld);
  // Four matrices of 16 floats, packed end to end so that one call can set the whole array.
  float mats[64];
  for (int i = 0; i < 4; ++i) std::memcpy(mats + 16 * i, shadowState_.viewProj[i].m, sizeof(float) * 16);
  glUniformMatrix4fv(p.Loc("uLightViewProj"), 4, GL_FALSE, mats);
  glUniform1f(p.Loc("uShadowStrength"), Mathf::Clamp01(rs.shadowStrength));
  glUniform1f(p.Loc("uShadowDistance"), rs.shadowDistance);
  SetVec3(p, "uCameraPos", camPos);
  SetVec3(p, "uCameraForward", cam.transform()->forward());
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D_ARRAY, shadowTex_);
  // The shadow map gets unit 1 even when there are no shadows. GL refuses to draw when two
  // samplers of different types share a unit, and uTex uses unit 0.
  glUniform1i(p.Loc("uShadowMap"), 1);
  glUniform1i(p.Loc("uTex"), 0);
  // Later draws bind their colour texture without choosing a unit, so unit 0 must be active again.
  glActiveTexture(GL_TEXTURE0);
}

// Draws opaque meshes, then decals, then transparent meshes. Decals need the opaque depth to lie
// on, and glass in front has to blend over both.
void GlRenderer::DrawMeshes(World& world, const Camera& cam, const Matrix4x4& viewProj) {
  glUseProgram(lit_.id);
  SetMat4(lit_, "uViewProj", viewProj);
  SetLighting(lit_, world, cam);
  struct Item {
    MeshRenderer* r;
    float depth;
  };
  std::vector<Item> transparent;
  Vector3 camPos = cam.transform()->position();
  auto draw = [&](MeshRenderer* r) {
    const auto& mesh = r->sharedMesh();
    GpuMesh& g = MeshFor(mesh);
    Matrix4x4 model = ModelOf(r->transform());
    float nm[9];
    NormalMatrix(model, nm);
    SetMat4(lit_, "uModel", model);
    glUniformMatrix3fv(lit_.Loc("uNormalMat"), 1, GL_FALSE, nm);
    const Material* m = r->material.get();
    // A placeholder shows magenta and ignores the emission and texture of its material, so a
    // missing file stands out.
    Color c = mesh->isPlaceholder ? Color(1, 0, 1, 1) : r->finalColor();
    SetRgba(lit_, "uColor", c);
    SetRgb(lit_, "uEmission", m && !mesh->isPlaceholder ? m->emission : Color::black());
    glUniform1i(lit_.Loc("uUnlit"), m && m->unlit ? 1 : 0);
    glUniform1i(lit_.Loc("uReceive"), r->receiveShadows ? 1 : 0);
    std::shared_ptr<Texture> tex = m && !mesh->isPlaceholder ? m->textureImage() : nullptr;
    glUniform1i(lit_.Loc("uHasTex"), tex ? 1 : 0);
    if (tex) glBindTexture(GL_TEXTURE_2D, TextureFor(tex));
    glBindVertexArray(g.vao);
    glDrawArrays(GL_TRIANGLES, 0, g.count);
    ++stats.drawCalls;
    stats.triangles += g.count / 3;
  };
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);  // left-handed: front faces wind clockwise on screen
  glDisable(GL_BLEND);
  stats.sceneMeshes = static_cast<int>(sceneMeshes_.size());
  for (MeshRenderer* r : sceneMeshes_) {
    // Either the material's flag or a final alpha under 0.999 sends a mesh to the blended group,
    // so a tint with alpha 0.5 is enough.
    bool isTransparent = (r->material && r->material->transparent) || r->finalColor().a < 0.999f;
    if (isTransparent) {
      transparent.push_back({r, (r->transform()->position() - camPos).sqrMagnitude()});
      continue;
    }
    draw(r);
  }
  DrawDecals(world, cam, viewProj);
  if (!transparent.empty()) {
    // DrawDecals may have switched programs. Uniforms stay with their program, so the lighting set
    // above still holds.
    glUseProgram(lit_.id);
    // Farthest first, since blending lays each mesh over what is already there. The order goes by
    // object position, not by triangle.
    std::sort(transparent.begin(), transparent.end(), [](const Item& a, const Item& b) { return a.depth > b.depth; });
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Transparent meshes still test against opaque depth but do not write their own, so they
    // cannot cut out others drawn after them.
    glDepthMask(GL_FALSE);
    for (const Item& it : transparent) draw(it.r);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
  }
}

// For each decal, draws again the opaque lit meshes its box may touch and leaves the exact cut to
// the shader. The GL state is set up at the first decal of this world and put back only if there
// was one, so a scene without decals pays nothing more than the loop.
void GlRenderer::DrawDecals(World& world, const Camera& cam, const Matrix4x4& viewProj) {
  bool any = false;
  for (DecalProjector* d : EnabledList<DecalProjector>()) {
    if (!InWorld(d, world)) continue;
    if (!any) {
      glUseProgram(decal_.id);
      SetMat4(decal_, "uViewProj", viewProj);
      SetLighting(decal_, world, cam);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glDepthMask(GL_FALSE);
      // The same surface is drawn a second time at the same depth, which GL_LESS would reject. The
      // negative offset pulls it a little toward the viewer against rounding.
      glDepthFunc(GL_LEQUAL);
      glEnable(GL_POLYGON_OFFSET_FILL);
      glPolygonOffset(-1.0f, -2.0f);
      any = true;
    }
    Transform* t = d->transform();
    // A side of 0 would leave the box matrix without an inverse, so each is at least 0.0001.
    Vector3 size(std::max(1e-4f, std::fabs(d->size.x)), std::max(1e-4f, std::fabs(d->size.y)),
                 std::max(1e-4f, std::fabs(d->size.z)));
    Matrix4x4 box = Matrix4x4::TRS(t->position(), t->rotation(), Vector3::Scale(size, t->lossyScale()));
    Vector3 dLo, dHi;
    WorldBounds(box, Vector3::one() * -0.5f, Vector3::one() * 0.5f, dLo, dHi);
    // Takes world points into the box's own space, where its sides lie at -0.5 and 0.5.
    SetMat4(decal_, "uWorldToDecal", box.inverse());
    SetVec3(decal_, "uDecalForward", t->forward());
    SetRgba(decal_, "uColor", d->finalColor());
    glUniform1f(decal_.Loc("uFadeStart"), d->fadeStartAngle);
    glUniform1f(decal_.Loc("uFadeEnd"), d->fadeEndAngle);
    std::shared_ptr<Texture> tex = d->image();
    glUniform1i(decal_.Loc("uHasTex"), tex ? 1 : 0);
    if (tex) glBindTexture(GL_TEXTURE_2D, TextureFor(tex));
    for (MeshRenderer* r : sceneMeshes_) {
      if (r->material && (r->material->transparent || r->material->unlit)) continue;
      const auto& mesh = r->sharedMesh();
      Matrix4x4 model = ModelOf(r->transform());
      Vector3 lo, hi;
      WorldBounds(model, mesh->boundsMin, mesh->boundsMax, lo, hi);
      // A gap along one axis is enough to skip the mesh. This saves a full draw for each mesh the
      // decal cannot reach.
      if (lo.x > dHi.x || hi.x < dLo.x || lo.y > dHi.y || hi.y < dLo.y || lo.z > dHi.z || hi.z < dLo.z) continue;
      GpuMesh& g = MeshFor(mesh);
      float nm[9];
      NormalMatrix(model, nm);
      SetMat4(decal_, "uModel", model);
      glUniformMatrix3fv(decal_.Loc("uNormalMat"), 1, GL_FALSE, nm);
      glBindVertexArray(g.vao);
      glDrawArrays(GL_TRIANGLES, 0, g.count);
      ++stats.drawCalls;
    }
  }
  if (any) {
    // The transparent meshes and the effects that follow count on normal depth testing and no
    // offset.
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
  }
}

// Uploads the vertices and indices whole and draws them in one call. Indices count from the start
// of verts. Blending, depth and culling are left to the caller, who sets them to suit effects or
// UI.
void GlRenderer::DrawDynamic(const std::vector<DynVertex>& verts, const std::vector<std::uint32_t>& indices, int mode,
                             GLuint texture, const Matrix4x4& viewProj) {
  if (indices.empty()) return;
  glUseProgram(dyn_.id);
  SetMat4(dyn_, "uViewProj", viewProj);
  glUniform1i(dyn_.Loc("uMode"), mode);
  glUniform1i(dyn_.Loc("uTex"), 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glBindVertexArray(dynVao_);
  glBindBuffer(GL_ARRAY_BUFFER, dynVbo_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(DynVertex)), verts.data(), GL_STREAM_DRAW);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)), indices.data(),
               GL_STREAM_DRAW);
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT, nullptr);
  ++stats.drawCalls;
  stats.triangles += static_cast<int>(indices.size() / 3);
}

// Draws lines and trails as one batch of ribbons, then the particles as a second. Both test
// against the scene's depth but do not write it, so soft edges leave no holes in what comes later.
void GlRenderer::DrawEffects(World& world, const Camera& cam, const Matrix4x4& viewProj) {
  Vector3 camPos = cam.transform()->position();
  std::vector<DynVertex> verts;
  std::vector<std::uint32_t> idx;
  // A ribbon through the points, turned toward the camera.
  auto ribbon = [&](const std::vector<Vector3>& pts, auto widthAt, auto colorAt) {
    // A ribbon needs two points; this also keeps the division by pts.size() - 1 below from hitting
    // 0.
    if (pts.size() < 2) return;
    auto base = static_cast<std::uint32_t>(verts.size());
    for (std::size_t i = 0; i < pts.size(); ++i) {
      // Inner points take the direction between their two neighbours, which smooths the bends; the
      // ends use their one neighbour.
      Vector3 tangent = pts[std::min(i + 1, pts.size() - 1)] - pts[i > 0 ? i - 1 : 0];
      Vector3 side = Vector3::Cross(tangent, pts[i] - camPos);
      // Where the path runs straight at the camera the cross product vanishes, so the ribbon
      // narrows to nothing there instead of dividing by 0.
      side = side.sqrMagnitude() > 1e-12f ? side.normalized() * (widthAt(i) * 0.5f) : Vector3();
      Color c = colorAt(i);
      float u = static_cast<float>(i) / static_cast<float>(pts.size() - 1);
      Vector3 a = pts[i] - side, b = pts[i] + side;
      verts.push_back({a.x, a.y, a.z, u, 0, c.r, c.g, c.b, c.a});
      verts.push_back({b.x, b.y, b.z, u, 1, c.r, c.g, c.b, c.a});
    }
    for (std::uint32_t i = 0; i + 1 < pts.size(); ++i) {
      std::uint32_t k = base + 2 * i;
      // Point i owns vertices k and k + 1, the next point k + 2 and k + 3, and two triangles fill
      // the gap between them. Their winding does not matter, as culling is off.
      idx.insert(idx.end(), {k, k + 1, k + 3, k, k + 3, k + 2});
    }
  };
  for (LineRenderer* l : EnabledList<LineRenderer>()) {
    if (!InWorld(l, world)) continue;
    std::vector<Vector3> pts = l->WorldPositions();
    // At least 1, so the fraction i / last is defined for a single point.
    float last = static_cast<float>(std::max<std::size_t>(1, pts.size() - 1));
    ribbon(pts, [&](std::size_t i) { return Mathf::Lerp(l->startWidth, l->endWidth, i / last); },
           [&](std::size_t i) { return Color::Lerp(l->startColor, l->endColor, i / last); });
  }
  for (TrailRenderer* t : EnabledList<TrailRenderer>()) {
    if (!InWorld(t, world)) continue;
    const auto& points = t->points();
    std::vector<Vector3> pts;
    for (const auto& p : points) pts.push_back(p.position);
    std::vector<double> born;
    for (const auto& p : points) born.push_back(p.born);
    Vector3 head = t->transform()->position();
    // Adds the object's present position, so the trail reaches the object between recorded points.
    // The test avoids a last piece of length 0.
    if (t->emitting && !pts.empty() && pts.back() != head) {
      pts.push_back(head);
      born.push_back(t->clock());
    }
    // Start values at the head (newest), end values at the tail.
    auto age = [&](std::size_t i) {
      // The age as a share of the trail's lifetime: with a time of 2, a point born 0.5 seconds ago
      // gives 0.25. A time of 0 or less counts as fully old, which avoids the division.
      return t->time > 0 ? static_cast<float>((t->clock() - born[i]) / t->time) : 1.0f;
    };
    ribbon(pts, [&](std::size_t i) { return Mathf::Lerp(t->startWidth, t->endWidth, age(i)); },
           [&](std::size_t i) { return Color::Lerp(t->startColor, t->endColor, age(i)); });
  }
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  DrawDynamic(verts, idx, 0, 0, viewProj);

  // Particles: camera-facing soft discs, farthest first.
  struct Sprite {
    Vector3 p;
    float size;
    Color c;
    float depth;
  };
  std::vector<Sprite> sprites;
  Vector3 fwd = cam.transform()->forward();
  for (ParticleSystem* ps : EnabledList<ParticleSystem>()) {
    if (!InWorld(ps, world)) continue;
    for (const auto& p : ps->particles()) {
      Vector3 w = ps->WorldPosition(p);
      // Depth is measured along the view direction, matching discs that all lie parallel to the
      // image.
      sprites.push_back({w, ps->SizeOf(p), ps->ColorOf(p), Vector3::Dot(w - camPos, fwd)});
    }
  }
  std::sort(sprites.begin(), sprites.end(), [](const Sprite& a, const Sprite& b) { return a.depth > b.depth; });
  // The ribbons are already copied into GL's buffers, so both lists can be used again.
  verts.clear();
  idx.clear();
  Vector3 right = cam.transform()->right(), up = cam.transform()->up();
  for (const Sprite& s : sprites) {
    auto base = static_cast<std::uint32_t>(verts.size());
    Vector3 r = right * (s.size * 0.5f), u = up * (s.size * 0.5f);
    const Vector3 corners[4] = {s.p - r - u, s.p + r - u, s.p + r + u, s.p - r + u};
    const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k) {
      verts.push_back({corners[k].x, corners[k].y, corners[k].z, uvs[k][0], uvs[k][1], s.c.r, s.c.g, s.c.b, s.c.a});
    }
    idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
  // Mode 3 shapes each square into a disc in the shader, so no texture is passed.
  DrawDynamic(verts, idx, 3, 0, viewProj);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}

// Runs the UI commands in list order, later ones over earlier ones, with no depth test. Quads and
// models can alternate, since DrawUiMesh switches depth and culling on for itself and off again.
void GlRenderer::DrawUi(int width, int height) {
  const UiDrawList& list = ui_;
  if (list.commands.empty()) return;
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  // Alpha gets factors of its own to add up as coverage. A half-transparent quad over an opaque
  // pixel gives 0.5 + 1 * 0.5 = 1, where the colour factors would give 0.25 + 0.5 = 0.75.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  // One unit is one pixel, with (0, 0) at the bottom left.
  Matrix4x4 screen = Matrix4x4::Ortho(0, static_cast<float>(width), 0, static_cast<float>(height), -1000, 1000);
  std::vector<DynVertex> verts;
  verts.reserve(list.vertices.size());
  for (const UiVertex& v : list.vertices) {
    verts.push_back({v.position.x, v.position.y, v.position.z, v.uv.x, v.uv.y, v.color.r, v.color.g, v.color.b, v.color.a});
  }
  std::vector<std::uint32_t> idx;
  for (const UiDrawCommand& cmd : list.commands) {
    if (cmd.mesh >= 0) {
      if (cmd.mesh < static_cast<int>(list.meshes.size())) DrawUiMesh(list.meshes[cmd.mesh], width, height);
      continue;
    }
    // A command that reaches past the index list is skipped rather than read out of range.
    if (cmd.firstIndex + cmd.indexCount > list.indices.size()) continue;
    Matrix4x4 vp = screen;
    if (cmd.worldSpace) {
      const Camera* cam = cmd.camera ? cmd.camera : Camera::main();
      // Without a camera there is no view for a world-space canvas, so its command is left out.
      if (!cam) continue;
      vp = cam->projectionMatrix() * cam->worldToCameraMatrix();
    }
    idx.assign(list.indices.begin() + cmd.firstIndex, list.indices.begin() + cmd.firstIndex + cmd.indexCount);
    int mode = !cmd.texture ? 0 : (cmd.alphaTexture ? 2 : 1);
    DrawDynamic(verts, idx, mode, cmd.texture ? TextureFor(cmd.texture) : 0, vp);
  }
  glDisable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void GlRenderer::DrawUiMesh(const UiMesh& m, int width, int height) {
  if (!m.mesh || m.mesh->triangles.empty()) return;
  // The depth range spans this model alone, and its depth starts cleared: its
  // faces sort among themselves, and nothing before it can hide it.
  Vector3 lo, hi;
  WorldBounds(m.model, m.mesh->boundsMin, m.mesh->boundsMax, lo, hi);
  // A broken matrix could give infinite or undefined depths, and with them a useless projection.
  if (!std::isfinite(lo.z) || !std::isfinite(hi.z)) return;
  // One unit of room on both sides keeps a flat model inside: with z at 5 throughout, the range is
  // 4 to 6.
  const float nearZ = lo.z - 1.0f, farZ = std::max(hi.z + 1.0f, nearZ + 2.0f);
  Matrix4x4 vp = Matrix4x4::Ortho(0, static_cast<float>(width), 0, static_cast<float>(height), nearZ, farZ);
  GpuMesh& g = MeshFor(m.mesh);
  float nm[9];
  NormalMatrix(m.model, nm);
  glUseProgram(uiMesh_.id);
  SetMat4(uiMesh_, "uViewProj", vp);
  SetMat4(uiMesh_, "uModel", m.model);
  glUniformMatrix3fv(uiMesh_.Loc("uNormalMat"), 1, GL_FALSE, nm);
  SetRgba(uiMesh_, "uColor", m.color);
  SetRgb(uiMesh_, "uEmission", m.emission);
  glUniform1i(uiMesh_.Loc("uUnlit"), m.unlit ? 1 : 0);
  glUniform1i(uiMesh_.Loc("uHasTex"), m.texture ? 1 : 0);
  glUniform1i(uiMesh_.Loc("uTex"), 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, m.texture ? TextureFor(m.texture) : 0);
  // glClear leaves depth alone while depth writes are off, so the mask comes first.
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  // A mirrored model turns its winding over.
  const float det = m.model(0, 0) * (m.model(1, 1) * m.model(2, 2) - m.model(2, 1) * m.model(1, 2)) -
                    m.model(0, 1) * (m.model(1, 0) * m.model(2, 2) - m.model(2, 0) * m.model(1, 2)) +
                    m.model(0, 2) * (m.model(1, 0) * m.model(2, 1) - m.model(2, 0) * m.model(1, 1));
  // det belongs to the upper 3x3 and is below 0 when the model is mirrored. A scale of (-1, 1, 1)
  // gives -1, so its outer faces wind the other way and would be culled without this switch.
  glFrontFace(det < 0 ? GL_CCW : GL_CW);
  glBindVertexArray(g.vao);
  glDrawArrays(GL_TRIANGLES, 0, g.count);
  ++stats.drawCalls;
  ++stats.uiMeshes;
  stats.triangles += g.count / 3;
  glFrontFace(GL_CW);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
}

// Draws the whole frame. The scene goes to a target scaled by renderScale, multisampled if wanted,
// and is then copied to the output at full size, where the UI is drawn on top and so stays sharp.
void GlRenderer::Render(World& world) {
  stats = {};
  int outW = Screen::width(), outH = Screen::height();
  // With no output size nothing is drawn, and the stats stay at zero.
  if (outW <= 0 || outH <= 0) return;
  RenderSettings& rs = RenderSettings::Active();
  // Settings may change at any time, so they are checked before use. DrawShadows has room for four
  // cascades at most.
  rs.Validate();
  // 1920 at a scale of 0.5 gives 960; the lower limit of 1 keeps the target from being empty.
  int sceneW = std::max(1, static_cast<int>(std::lround(outW * rs.renderScale)));
  int sceneH = std::max(1, static_cast<int>(std::lround(outH * rs.renderScale)));
  GLint maxSamples = 1;
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  int samples = std::min<int>(rs.msaaSamples, std::max<GLint>(1, maxSamples));
  stats.sceneWidth = sceneW, stats.sceneHeight = sceneH, stats.msaaSamples = samples;
  if (samples > 1) msaa_.Ensure(sceneW, sceneH, samples, true);
  else msaa_.Release();
  scene_.Ensure(sceneW, sceneH, 1, true);
  output_.Ensure(outW, outH, 1, true);  // depth for the UI's models

  Camera* cam = Camera::main();
  // A main camera of another world counts as none: the frame then has the horizon colour and the
  // UI alone.
  if (cam && !InWorld(cam, world)) cam = nullptr;

  // The UI first: the models it shows stay out of the scene and its shadows.
  UiDrawList::Build(ui_);
  CollectSceneRenderers(world, ui_, sceneMeshes_);

  // The sun: the brightest enabled directional light.
  Light* sun = nullptr;
  for (Light* l : EnabledList<Light>()) {
    // The comparison is strict, so the first of two equally bright lights stays.
    if (l->type == LightType::Directional && InWorld(l, world) && (!sun || l->intensity > sun->intensity)) sun = l;
  }
  // Without a sun its colour is black, and the direction only has to be a valid one for the
  // shader.
  lightDir_ = sun ? sun->transform()->forward().normalized() : Vector3(0, -1, 0);
  lightColor_ = sun ? sun->color * sun->intensity : Color::black();
  // Must be reset each frame, or lighting without shadows would go on reading an old shadow map.
  shadowState_.cascades = 0;
  if (cam && sun && sun->shadows) DrawShadows(*cam, lightDir_);

  glBindFramebuffer(GL_FRAMEBUFFER, samples > 1 ? msaa_.fbo : scene_.fbo);
  glViewport(0, 0, sceneW, sceneH);
  glDepthMask(GL_TRUE);
  Color clear = cam ? cam->backgroundColor : rs.skyHorizonColor;
  glClearColor(clear.r, clear.g, clear.b, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (cam) {
    Matrix4x4 viewProj = cam->projectionMatrix() * cam->worldToCameraMatrix();
    if (cam->clearFlags == CameraClearFlags::Skybox) {
      glDisable(GL_DEPTH_TEST);
      glDisable(GL_CULL_FACE);
      glUseProgram(sky_.id);
      SetMat4(sky_, "uInvViewProj", viewProj.inverse());
      SetVec3(sky_, "uCameraPos", cam->transform()->position());
      SetRgb(sky_, "uTop", rs.skyTopColor);
      SetRgb(sky_, "uHorizon", rs.skyHorizonColor);
      glBindVertexArray(emptyVao_);
      // The sky is drawn first with the depth test off, which also stops depth writes, so the
      // meshes cover it freely.
      glDrawArrays(GL_TRIANGLES, 0, 3);
      ++stats.drawCalls;
    }
    DrawMeshes(world, *cam, viewProj);
    glEnable(GL_DEPTH_TEST);
    DrawEffects(world, *cam, viewProj);
  }
  if (samples > 1) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, msaa_.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scene_.fbo);
    // GL resolves a multisampled buffer only between areas of equal size, so the scaling waits for
    // the next copy.
    glBlitFramebuffer(0, 0, sceneW, sceneH, 0, 0, sceneW, sceneH, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, scene_.fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, output_.fbo);
  glBlitFramebuffer(0, 0, sceneW, sceneH, 0, 0, outW, outH, GL_COLOR_BUFFER_BIT,
                    sceneW == outW && sceneH == outH ? GL_NEAREST : GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, output_.fbo);
  glViewport(0, 0, outW, outH);
  DrawUi(outW, outH);
  if (present) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, output_.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Fills the window's back buffer only; the swap does not happen here.
    glBlitFramebuffer(0, 0, outW, outH, 0, 0, outW, outH, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindVertexArray(0);
  ui_.Clear();  // no handles to this frame's meshes and renderers until the next
  // Every 120 frames, about two seconds at 60 per second, is often enough for freeing unused GPU
  // copies.
  if (++frame_ % 120 == 0) PurgeCaches();
}

// The output target keeps its picture between frames, so it can be copied again. Before the first
// frame there is no target and nothing happens. The size is the target's own, which may differ
// from the Screen size after a resize.
void GlRenderer::PresentLastFrame() {
  if (!output_.fbo) return;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, output_.fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(0, 0, output_.width, output_.height, 0, 0, output_.width, output_.height, GL_COLOR_BUFFER_BIT,
                    GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Gives false before the first frame. GL reads rows from the bottom up, the same order Texture
// uses, so nothing is flipped.
bool GlRenderer::ReadPixels(Texture& out) const {
  if (!output_.fbo) return false;
  out.Resize(output_.width, output_.height);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, output_.fbo);
  // Rows are packed without padding, as the pixel vector expects.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, output_.width, output_.height, GL_RGBA, GL_UNSIGNED_BYTE, out.pixels().data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  out.MarkChanged();
  return glGetError() == GL_NO_ERROR;
}

}  // namespace engine::render_detail
