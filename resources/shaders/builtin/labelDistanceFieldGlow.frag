#ifdef GL_ES
precision lowp float;
#endif

varying vec4 v_fragmentColor;
varying vec2 v_texCoord;

uniform vec4 u_effectColor;
uniform vec4 u_textColor;
uniform sampler2D u_texture;

void main()
{
    float dist = texture2D(u_texture, v_texCoord).a;
    float alpha = smoothstep(0.46, 0.54, dist);
    float glow = smoothstep(0.5, 1.0, sqrt(dist));
    vec4 color = u_effectColor * (1.0 - alpha) + u_textColor * alpha;
    // Premultiplied, as labels blend: one, one minus source alpha.
    float coverage = max(alpha, glow) * color.a;
    gl_FragColor = v_fragmentColor * vec4(color.rgb * coverage, coverage);
}
