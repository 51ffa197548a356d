#ifdef GL_ES
precision lowp float;
#endif

varying vec4 v_fragmentColor;
varying vec2 v_texCoord;

uniform vec4 u_effectColor;
uniform vec4 u_textColor;
uniform sampler2D u_texture;
uniform int u_effectType;

void main()
{
    vec4 texel = texture2D(u_texture, v_texCoord);
    float fontAlpha = texel.a;
    float outlineAlpha = texel.r;
    // Premultiplied, as labels blend: one, one minus source alpha.
    vec3 rgb;
    float alpha;
    if (u_effectType == 0) {
        rgb = u_textColor.rgb;
        alpha = u_textColor.a * fontAlpha;
    } else if (u_effectType == 1) {
        rgb = u_effectColor.rgb;
        alpha = u_effectColor.a * outlineAlpha * (1.0 - fontAlpha);
    } else {
        rgb = u_effectColor.rgb;
        alpha = u_effectColor.a * outlineAlpha;
    }
    gl_FragColor = v_fragmentColor * vec4(rgb * alpha, alpha);
}
